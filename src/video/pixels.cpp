// Banked pixel access through the window at A000h, and the VGA DAC.
#include <cstdint>

#include "app/console.hpp"
#include "app/state.hpp"
#include "fractal/palette.hpp"
#include "pc/machine.hpp"
#include "schemes/scheme_rules.hpp"
#include "sys/exit_status.hpp"
#include "video/display.hpp"

namespace {

constexpr uint16_t kDacReadIndex = 0x3C7;
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;

// The direct form of the VBE window control: BH = 00h sets the position.
void move_window(uint8_t window, uint16_t position) {
  pc::Regs regs;
  regs.bx = window;  // BH = 00h, BL = window
  regs.dx = position;
  pc::far_call(display_info.window_function, regs);
}

}  // namespace

uint32_t map_pixel(int16_t x, int16_t y, int16_t both_windows) {
  const auto column_bytes = static_cast<int16_t>(x * display_info.bytes_per_pixel);
  const int32_t address = display_info.row_offset[y] + column_bytes;
  const auto bank = static_cast<int16_t>(address >> display_info.window_shift);
  // Unsigned arithmetic: the same bits as the 32-bit and 16-bit shifts.
  const uint32_t bank_start = static_cast<uint32_t>(static_cast<int32_t>(bank))
                              << display_info.window_shift;
  const uint32_t offset = static_cast<uint32_t>(address) - bank_start;
  if (bank != display_info.current_bank) {
    display_info.current_bank = bank;
    const auto position =
        static_cast<uint16_t>(static_cast<uint16_t>(bank) << display_info.granularity_shift);
    move_window(0, position);
    if (both_windows) move_window(1, position);
  }
  return offset;
}

void put_pixel(int16_t x, int16_t y, int16_t r, int16_t g, int16_t b) {
  const uint32_t offset = map_pixel(x, y, 0);
  const SchemeRule* rule = scheme_rule(app_state.scheme);
  if (rule == nullptr) {
    beep_error();
    pc::dos_exit(exit_status::kFailure);
  }
  if (rule->pixel_index == nullptr) {
    // Bytes past the window's end land in the next bytes of video memory,
    // so a pixel straddling a bank boundary is stored whole.
    pc::window_write(offset + static_cast<uint32_t>(display_info.red_out), static_cast<uint8_t>(r));
    pc::window_write(offset + static_cast<uint32_t>(display_info.green_out),
                     static_cast<uint8_t>(g));
    pc::window_write(offset + static_cast<uint32_t>(display_info.blue_out),
                     static_cast<uint8_t>(b));
    return;
  }
  pc::window_write(offset, rule->pixel_index(SchemePixel{x, y, app_state.color_index, r, g, b}));
}

void get_pixel(int16_t x, int16_t y, uint16_t* r, uint16_t* g, uint16_t* b) {
  const uint32_t offset = map_pixel(x, y, 1);
  if (app_state.scheme == SCHEME_TRUECOLOR) {
    *r = pc::window_read(offset + static_cast<uint32_t>(display_info.red_pos));
    *g = pc::window_read(offset + static_cast<uint32_t>(display_info.green_pos));
    *b = pc::window_read(offset + static_cast<uint32_t>(display_info.blue_pos));
    return;
  }
  pc::outb(kDacReadIndex, pc::window_read(offset));
  *r = static_cast<uint16_t>(pc::inb(kDacData) * 4);
  *g = static_cast<uint16_t>(pc::inb(kDacData) * 4);
  *b = static_cast<uint16_t>(pc::inb(kDacData) * 4);
}

void set_dac_entry(int16_t i, int16_t r, int16_t g, int16_t b) {
  pc::outb(kDacWriteIndex, static_cast<uint8_t>(i));
  pc::outb(kDacData, static_cast<uint8_t>(r));
  pc::outb(kDacData, static_cast<uint8_t>(g));
  pc::outb(kDacData, static_cast<uint8_t>(b));
}
