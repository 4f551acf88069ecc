// Interrupt 10h: the video BIOS functions the program calls (set mode, cursor,
// font pointer) and the VBE functions 4F00h-4F05h, answered from the adapter
// profile; and far calls into the adapter ROM (the VBE window routine).
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "pc/font_rom.hpp"
#include "pc/host.hpp"
#include "pc/machine.hpp"
#include "sys/exit_status.hpp"
#include "pc/vbe.hpp"

namespace pc {

namespace {

void put16(uint8_t* block, std::size_t at, uint16_t v) {
  block[at] = static_cast<uint8_t>(v);
  block[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* block, std::size_t at, uint32_t v) {
  put16(block, at, static_cast<uint16_t>(v));
  put16(block, at + 2, static_cast<uint16_t>(v >> 16));
}

// Channel layout of a direct-colour mode: mask sizes and field positions of
// red, green, blue and the reserved bits.
struct ChannelLayout {
  uint8_t red_size = 0, red_pos = 0, green_size = 0, green_pos = 0;
  uint8_t blue_size = 0, blue_pos = 0, rsvd_size = 0, rsvd_pos = 0;
};

ChannelLayout channel_layout(const AdapterProfile& profile, uint8_t bits_per_pixel) {
  switch (bits_per_pixel) {
    case 15: return {5, 10, 5, 5, 5, 0, 1, 15};
    case 16: return {5, 11, 6, 5, 5, 0, 0, 0};
    case 24: return {8, profile.red_field, 8, profile.green_field, 8, profile.blue_field, 0, 0};
    default: return {};
  }
}

}  // namespace

void Machine::set_video_mode_text(bool clear_screen) {
  adapter_.enter_text_mode();
  if (clear_screen) text_.clear(0x07);
  text_.set_cursor(0, 0);
  text_.set_cursor_shape(0x0607);
  video_mode_ = 3;
  finished_picture_ = false;
  if (host_ != nullptr) host_->on_mode_set(*this, 3);
}

void Machine::int10(Regs& regs) {
  switch (regs.ah()) {
    case 0x00: {  // set video mode: only the 80x25 colour text modes exist
      // AL bit 7 set asks to keep the screen's contents.
      const uint8_t mode = regs.al() & 0x7F;
      if (mode == 2 || mode == 3) set_video_mode_text((regs.al() & 0x80) == 0);
      return;
    }
    case 0x01:  // cursor shape
      text_.set_cursor_shape(regs.cx);
      return;
    case 0x02:  // cursor position, DH row, DL column
      text_.set_cursor(regs.dx & 0xFF, regs.dx >> 8);
      return;
    case 0x03:  // read cursor position and shape
      regs.dx = static_cast<uint16_t>((text_.cursor_row() << 8) | text_.cursor_column());
      regs.cx = text_.cursor_shape();
      return;
    case 0x0F:  // current video mode
      regs.ax = static_cast<uint16_t>((kTextColumns << 8) | (video_mode_ & 0xFF));
      regs.bx &= 0x00FF;
      return;
    case 0x11:
      if (regs.al() == 0x30 && regs.bh() == 0x06) {  // pointer to the 8x16 font
        regs.es = kRomSegment;
        regs.bp = kFontOffset;
        regs.cx = kFontHeight;
        regs.dx = static_cast<uint16_t>((regs.dx & 0xFF00) | (kTextRows - 1));
      }
      return;
    case 0x4F: handle_vbe(regs); return;
    default: return;  // functions the adapter does not offer are ignored
  }
}

void Machine::handle_vbe(Regs& regs) {
  if (!adapter_.profile().vbe) return;  // a plain VGA BIOS leaves AX as it was
  switch (regs.ax) {
    case vbe::kReturnControllerInfo: vbe_controller_info(regs); return;
    case vbe::kReturnModeInfo: vbe_mode_info(regs); return;
    case vbe::kSetMode: vbe_set_mode(regs); return;
    case vbe::kReturnCurrentMode:
      regs.bx = video_mode_;
      regs.ax = vbe::kSuccess;
      return;
    case vbe::kWindowControl:  // Display Window Control through the interrupt
      vbe_window_control(regs);
      regs.ax = vbe::kSuccess;
      return;
    default: return;
  }
}

void Machine::store_at_es_di(const Regs& regs, const uint8_t* block, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    poke8(FarPtr{regs.es, static_cast<uint16_t>(regs.di + i)}, block[i]);
}

void Machine::vbe_controller_info(Regs& regs) {
  using Info = vbe::VbeInfoBlock;
  const AdapterProfile& profile = adapter_.profile();
  std::array<uint8_t, Info::kSize> b{};
  std::memcpy(b.data() + Info::VbeSignature, "VESA", 4);
  put16(b.data(), Info::VbeVersion, 0x0102);  // 1.2
  put16(b.data(), Info::OemStringPtr, kOemStringOffset);
  put16(b.data(), Info::OemStringPtr + 2, kRomSegment);
  put32(b.data(), Info::Capabilities, profile.capabilities);
  put16(b.data(), Info::VideoModePtr, kModeListOffset);
  put16(b.data(), Info::VideoModePtr + 2, kRomSegment);
  put16(b.data(), Info::TotalMemory, profile.total_memory);
  store_at_es_di(regs, b.data(), b.size());
  regs.ax = vbe::kSuccess;
}

void Machine::vbe_mode_info(Regs& regs) {
  using Mode = vbe::ModeInfoBlock;
  const VbeModeInfo* info = adapter_.mode_info(regs.cx);
  if (info == nullptr) {
    regs.ax = vbe::kFailed;
    return;
  }
  const AdapterProfile& profile = adapter_.profile();
  const ChannelLayout ch = channel_layout(profile, info->bits_per_pixel);
  const bool packed = info->bits_per_pixel == 8;
  const uint32_t frame = info->frame_bytes();
  const uint32_t pages = frame == 0 ? 0 : static_cast<uint32_t>(adapter_.vram().size()) / frame;
  std::array<uint8_t, Mode::kSize> b{};
  // optional information present, colour, graphics; and whether supported
  put16(b.data(), Mode::ModeAttributes,
        static_cast<uint16_t>(0x001A | (info->supported ? vbe::kModeSupported : 0)));
  b[Mode::WinAAttributes] = 0x07;  // present, readable, writable
  b[Mode::WinBAttributes] = 0x00;  // no window B: window A serves reads and writes
  put16(b.data(), Mode::WinGranularity, profile.win_granularity_kb);
  put16(b.data(), Mode::WinSize, profile.win_size_kb);
  put16(b.data(), Mode::WinASegment, kWindowSegment);
  put16(b.data(), Mode::WinBSegment, 0);
  put16(b.data(), Mode::WinFuncPtr, kWindowRoutineOffset);
  put16(b.data(), Mode::WinFuncPtr + 2, kRomSegment);
  put16(b.data(), Mode::BytesPerScanLine, info->bytes_per_scan_line);
  put16(b.data(), Mode::XResolution, info->x_resolution);
  put16(b.data(), Mode::YResolution, info->y_resolution);
  b[Mode::XCharSize] = 8;
  b[Mode::YCharSize] = 16;
  b[Mode::NumberOfPlanes] = 1;
  b[Mode::BitsPerPixel] = info->bits_per_pixel;
  b[Mode::NumberOfBanks] = 1;
  b[Mode::MemoryModel] = packed ? vbe::kPackedPixel : vbe::kDirectColor;
  b[Mode::BankSize] = 0;
  b[Mode::NumberOfImagePages] =
      static_cast<uint8_t>(pages == 0 ? 0 : std::min<uint32_t>(pages - 1, 255));
  b[Mode::Reserved] = 1;
  b[Mode::RedMaskSize] = ch.red_size;
  b[Mode::RedFieldPosition] = ch.red_pos;
  b[Mode::GreenMaskSize] = ch.green_size;
  b[Mode::GreenFieldPosition] = ch.green_pos;
  b[Mode::BlueMaskSize] = ch.blue_size;
  b[Mode::BlueFieldPosition] = ch.blue_pos;
  b[Mode::RsvdMaskSize] = ch.rsvd_size;
  b[Mode::RsvdFieldPosition] = ch.rsvd_pos;
  b[Mode::DirectColorModeInfo] = 0;
  store_at_es_di(regs, b.data(), b.size());
  regs.ax = vbe::kSuccess;
}

void Machine::vbe_set_mode(Regs& regs) {
  const uint16_t mode = regs.bx & vbe::kModeNumberMask;
  const bool clear = (regs.bx & vbe::kDontClearMemory) == 0;
  uint8_t status = 1;
  if ((regs.bx & vbe::kUseLinearFrameBuffer) != 0) {
    status = 1;  // no linear frame buffer on this card
  } else if (mode == 2 || mode == 3) {
    set_video_mode_text(clear);
    status = 0;
  } else if (mode >= 0x100) {
    status = adapter_.set_mode(mode, clear);
    if (status == 0) {
      video_mode_ = mode;
      finished_picture_ = false;
      if (host_ != nullptr) host_->on_mode_set(*this, mode);
    }
  }
  regs.ax = static_cast<uint16_t>((status << 8) | 0x4F);
}

// BH = 00h sets window BL to DX (granularity units), BH = 01h returns it in DX.
void Machine::vbe_window_control(Regs& regs) {
  if (regs.bh() == 0x00) {
    adapter_.set_window_position(regs.bl(), regs.dx);
  } else if (regs.bh() == 0x01) {
    regs.dx = adapter_.window_position(regs.bl());
  }
}

void Machine::far_call(FarPtr target, Regs& regs) {
  if (linear_address(target) == linear_address(FarPtr{kRomSegment, kWindowRoutineOffset})) {
    vbe_window_control(regs);  // the window routine, as function 4F05h
    return;
  }
  char message[80];
  std::snprintf(message, sizeof message, "machine: far call to an address without code: %04X:%04X",
                target.segment, target.offset);
  throw ProgramExit{exit_status::kFailure, message};
}

}  // namespace pc
