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

namespace pc {

namespace {

constexpr uint16_t kVbeOk = 0x004F;
constexpr uint16_t kVbeFailed = 0x014F;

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
    case 15:
      return {5, 10, 5, 5, 5, 0, 1, 15};
    case 16:
      return {5, 11, 6, 5, 5, 0, 0, 0};
    case 24:
      return {8, profile.red_field, 8, profile.green_field, 8, profile.blue_field, 0, 0};
    default:
      return {};
  }
}

}  // namespace

void Machine::set_video_mode_text(bool clear_screen) {
  adapter_.enter_text_mode();
  if (clear_screen) text_.clear(0x07);
  text_.set_cursor(0, 0);
  text_.set_cursor_shape(0x0607);
  video_mode_ = 3;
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
    case 0x4F:
      handle_vbe(regs);
      return;
    default:
      return;  // functions the adapter does not offer are ignored
  }
}

void Machine::handle_vbe(Regs& regs) {
  const AdapterProfile& profile = adapter_.profile();
  if (!profile.vbe) return;  // a plain VGA BIOS leaves AX as it was
  auto store = [this, &regs](const uint8_t* block, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
      poke8(FarPtr{regs.es, static_cast<uint16_t>(regs.di + i)}, block[i]);
  };
  switch (regs.al()) {
    case 0x00: {  // Return VBE Controller Information
      std::array<uint8_t, 256> b{};
      std::memcpy(b.data(), "VESA", 4);
      put16(b.data(), 4, 0x0102);  // VbeVersion 1.2
      put16(b.data(), 6, kOemStringOffset);
      put16(b.data(), 8, kRomSegment);
      put32(b.data(), 10, profile.capabilities);
      put16(b.data(), 14, kModeListOffset);
      put16(b.data(), 16, kRomSegment);
      put16(b.data(), 18, profile.total_memory);
      store(b.data(), b.size());
      regs.ax = kVbeOk;
      return;
    }
    case 0x01: {  // Return VBE Mode Information
      const VbeModeInfo* info = adapter_.mode_info(regs.cx);
      if (info == nullptr) {
        regs.ax = kVbeFailed;
        return;
      }
      const ChannelLayout ch = channel_layout(profile, info->bits_per_pixel);
      const bool packed = info->bits_per_pixel == 8;
      const uint32_t frame = info->frame_bytes();
      const uint32_t pages = frame == 0 ? 0 : static_cast<uint32_t>(adapter_.vram().size()) / frame;
      std::array<uint8_t, 256> b{};
      // supported, optional information present, colour, graphics
      put16(b.data(), 0, static_cast<uint16_t>(0x001A | (info->supported ? 1 : 0)));
      b[2] = 0x07;  // window A: present, readable, writable
      b[3] = 0x00;  // no window B: window A serves reads and writes
      put16(b.data(), 4, profile.win_granularity_kb);
      put16(b.data(), 6, profile.win_size_kb);
      put16(b.data(), 8, kWindowSegment);
      put16(b.data(), 10, 0);
      put16(b.data(), 12, kWindowRoutineOffset);
      put16(b.data(), 14, kRomSegment);
      put16(b.data(), 16, info->bytes_per_scan_line);
      put16(b.data(), 18, info->x_resolution);
      put16(b.data(), 20, info->y_resolution);
      b[22] = 8;   // XCharSize
      b[23] = 16;  // YCharSize
      b[24] = 1;   // NumberOfPlanes
      b[25] = info->bits_per_pixel;
      b[26] = 1;                   // NumberOfBanks
      b[27] = packed ? 0x04 : 0x06;  // MemoryModel: packed pixel / direct colour
      b[28] = 0;                   // BankSize
      b[29] = static_cast<uint8_t>(pages == 0 ? 0 : std::min<uint32_t>(pages - 1, 255));
      b[30] = 1;  // reserved
      b[31] = ch.red_size;
      b[32] = ch.red_pos;
      b[33] = ch.green_size;
      b[34] = ch.green_pos;
      b[35] = ch.blue_size;
      b[36] = ch.blue_pos;
      b[37] = ch.rsvd_size;
      b[38] = ch.rsvd_pos;
      b[39] = 0;  // DirectColorModeInfo
      store(b.data(), b.size());
      regs.ax = kVbeOk;
      return;
    }
    case 0x02: {  // Set VBE Mode
      const uint16_t mode = regs.bx & 0x3FFF;
      const bool clear = (regs.bx & 0x8000) == 0;
      uint8_t status = 1;
      if ((regs.bx & 0x4000) != 0) {
        status = 1;  // no linear frame buffer on this card
      } else if (mode == 2 || mode == 3) {
        set_video_mode_text(clear);
        status = 0;
      } else if (mode >= 0x100) {
        status = adapter_.set_mode(mode, clear);
        if (status == 0) {
          video_mode_ = mode;
          if (host_ != nullptr) host_->on_mode_set(*this, mode);
        }
      }
      regs.ax = static_cast<uint16_t>((status << 8) | 0x4F);
      return;
    }
    case 0x03:  // Return Current VBE Mode
      regs.bx = video_mode_;
      regs.ax = kVbeOk;
      return;
    case 0x05:  // Display Window Control through the interrupt
      if (regs.bh() == 0x00) {
        adapter_.set_window_position(regs.bl(), regs.dx);
      } else if (regs.bh() == 0x01) {
        regs.dx = adapter_.window_position(regs.bl());
      }
      regs.ax = kVbeOk;
      return;
    default:
      return;
  }
}

void Machine::far_call(FarPtr target, Regs& regs) {
  if (linear_address(target) == linear_address(FarPtr{kRomSegment, kWindowRoutineOffset})) {
    // The window routine: BH = 00h sets, BH = 01h returns a window position.
    if (regs.bh() == 0x00) {
      adapter_.set_window_position(regs.bl(), regs.dx);
    } else if (regs.bh() == 0x01) {
      regs.dx = adapter_.window_position(regs.bl());
    }
    return;
  }
  char message[80];
  std::snprintf(message, sizeof message,
                "machine: far call to an address without code: %04X:%04X", target.segment,
                target.offset);
  throw ProgramExit{1, message};
}

}  // namespace pc
