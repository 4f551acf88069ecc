// The VBE functions of interrupt 10h and the information blocks they fill, as
// the VESA BIOS Extension names them. The machine's BIOS (bios.cpp) writes the
// blocks and the program's probe (src/video/probe.cpp) reads them, both by
// these names.
#pragma once

#include <cstdint>

namespace pc::vbe {

// AX on entry.
inline constexpr uint16_t kReturnControllerInfo = 0x4F00;
inline constexpr uint16_t kReturnModeInfo = 0x4F01;  // CX = mode
inline constexpr uint16_t kSetMode = 0x4F02;         // BX = mode and flags
inline constexpr uint16_t kReturnCurrentMode = 0x4F03;
inline constexpr uint16_t kWindowControl = 0x4F05;  // BH = 00h set / 01h get, BL = window

// AX on return: AL = 4Fh (function supported), AH = 00h success, 01h failed.
inline constexpr uint16_t kSuccess = 0x004F;
inline constexpr uint16_t kFailed = 0x014F;

// Set VBE Mode, BX flags.
inline constexpr uint16_t kUseLinearFrameBuffer = 0x4000;
inline constexpr uint16_t kDontClearMemory = 0x8000;
inline constexpr uint16_t kModeNumberMask = 0x3FFF;

// Byte offsets in the VbeInfoBlock (Return VBE Controller Information).
struct VbeInfoBlock {
  static constexpr uint16_t kSize = 256;
  static constexpr uint16_t VbeSignature = 0;   // 'VESA'
  static constexpr uint16_t VbeVersion = 4;     // BCD
  static constexpr uint16_t OemStringPtr = 6;   // far pointer
  static constexpr uint16_t Capabilities = 10;  // 32 bits
  static constexpr uint16_t VideoModePtr = 14;  // far pointer to a list ending in FFFFh
  static constexpr uint16_t TotalMemory = 18;   // 64 KB blocks
};

// Byte offsets in the ModeInfoBlock (Return VBE Mode Information).
struct ModeInfoBlock {
  static constexpr uint16_t kSize = 256;
  static constexpr uint16_t ModeAttributes = 0;  // bit 0: supported by the hardware
  static constexpr uint16_t WinAAttributes = 2;
  static constexpr uint16_t WinBAttributes = 3;
  static constexpr uint16_t WinGranularity = 4;  // KB
  static constexpr uint16_t WinSize = 6;         // KB
  static constexpr uint16_t WinASegment = 8;
  static constexpr uint16_t WinBSegment = 10;
  static constexpr uint16_t WinFuncPtr = 12;  // far pointer to the window routine
  static constexpr uint16_t BytesPerScanLine = 16;
  static constexpr uint16_t XResolution = 18;
  static constexpr uint16_t YResolution = 20;
  static constexpr uint16_t XCharSize = 22;
  static constexpr uint16_t YCharSize = 23;
  static constexpr uint16_t NumberOfPlanes = 24;
  static constexpr uint16_t BitsPerPixel = 25;
  static constexpr uint16_t NumberOfBanks = 26;
  static constexpr uint16_t MemoryModel = 27;
  static constexpr uint16_t BankSize = 28;
  static constexpr uint16_t NumberOfImagePages = 29;
  static constexpr uint16_t Reserved = 30;
  static constexpr uint16_t RedMaskSize = 31;
  static constexpr uint16_t RedFieldPosition = 32;
  static constexpr uint16_t GreenMaskSize = 33;
  static constexpr uint16_t GreenFieldPosition = 34;
  static constexpr uint16_t BlueMaskSize = 35;
  static constexpr uint16_t BlueFieldPosition = 36;
  static constexpr uint16_t RsvdMaskSize = 37;
  static constexpr uint16_t RsvdFieldPosition = 38;
  static constexpr uint16_t DirectColorModeInfo = 39;
};

// ModeAttributes bit 0.
inline constexpr uint16_t kModeSupported = 0x0001;
// MemoryModel values.
inline constexpr uint8_t kPackedPixel = 0x04;
inline constexpr uint8_t kDirectColor = 0x06;

}  // namespace pc::vbe
