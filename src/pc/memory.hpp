// Real-mode memory: a 1 MiB address space of segment:offset far pointers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace pc {

struct FarPtr {
  uint16_t segment = 0;
  uint16_t offset = 0;
};

// Segment * 16 + offset, wrapped to 20 bits as on an 8086 (A20 gate off).
constexpr uint32_t linear_address(FarPtr p) {
  return ((static_cast<uint32_t>(p.segment) << 4) + p.offset) & 0xFFFFFu;
}

// Where things live in the emulated address space.
inline constexpr uint16_t kProgramDataSegment = 0x1000;  // program scratch blocks
inline constexpr uint16_t kWindowSegment = 0xA000;       // VBE graphics window
inline constexpr uint16_t kTextSegment = 0xB800;         // 80x25 colour text cells
inline constexpr uint16_t kRomSegment = 0xC000;  // adapter ROM (font, mode list, window routine)
inline constexpr uint16_t kFontOffset = 0x1000;  // 8x16 font: 256 glyphs of 16 bytes
inline constexpr uint16_t kModeListOffset = 0x0100;  // VBE mode list, FFFFh-terminated
inline constexpr uint16_t kWindowRoutineOffset =
    0x0080;  // entry of the window routine (WinFuncPtr)
inline constexpr uint16_t kOemStringOffset = 0x0040;

// Plain bytes. The graphics window at A000h is not stored here: the Machine
// routes those addresses to the adapter's video memory. Every access is
// bounded: addresses wrap at 1 MiB.
class Memory {
 public:
  static constexpr uint32_t kSize = 1u << 20;

  Memory() : bytes_(std::make_unique<std::array<uint8_t, kSize>>()) { bytes_->fill(0); }

  uint8_t read8(uint32_t linear) const { return (*bytes_)[linear & (kSize - 1)]; }
  void write8(uint32_t linear, uint8_t v) { (*bytes_)[linear & (kSize - 1)] = v; }
  uint16_t read16(uint32_t linear) const {
    return static_cast<uint16_t>(read8(linear) | (read8(linear + 1) << 8));
  }
  void write16(uint32_t linear, uint16_t v) {
    write8(linear, static_cast<uint8_t>(v));
    write8(linear + 1, static_cast<uint8_t>(v >> 8));
  }

 private:
  std::unique_ptr<std::array<uint8_t, kSize>> bytes_;
};

}  // namespace pc
