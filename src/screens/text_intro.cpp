// Bitmap text in the ROM font, and the intro screen with its palette border.
#include <cstdint>

#include "app/console.hpp"
#include "app/state.hpp"
#include "fractal/renderer.hpp"
#include "pc/machine.hpp"
#include "schemes/schemes.hpp"
#include "screens/screens.hpp"
#include "video/display.hpp"

// One glyph row: 16 bytes per character, bit 7 the leftmost pixel.
static uint8_t font_row(uint8_t code, int16_t row) {
  pc::FarPtr at = app_state.rom_font;
  at.offset = static_cast<uint16_t>(at.offset + code * 16 + row);
  return pc::peek8(at);
}

void draw_text(const char* text, int16_t x, int16_t y, int16_t fg_r, int16_t fg_g, int16_t fg_b,
               int16_t bg_r, int16_t bg_g, int16_t bg_b) {
  // Scan-line order across the whole string: one pixel row of every
  // character, then the next row.
  for (int16_t r = 0; r < 16; ++r) {
    for (int16_t j = 0; text[j] != '\0'; ++j) {
      const uint8_t bits = font_row(static_cast<uint8_t>(text[j]), r);
      for (int16_t k = 0; k < 8; ++k) {
        const int16_t px = static_cast<int16_t>(x + 8 * j + k);
        const int16_t py = static_cast<int16_t>(y + r);
        if (bits & (0x80 >> k)) {
          put_pixel(px, py, fg_r, fg_g, fg_b);
        } else {
          put_pixel(px, py, bg_r, bg_g, bg_b);
        }
      }
    }
  }
}

static void put_palette_pixel(int16_t x, int16_t y, int16_t entry) {
  const PaletteEntry& e = app_state.palette[static_cast<std::size_t>(entry)];
  put_pixel(x, y, e.red, e.green, e.blue);
}

// The 837-colour palette as 16 nested square rings around the picture. Every
// ring of a band shows the same entry in one column (top, bottom) or row
// (left, right); the bands meet in diagonal seams at the corners.
static void draw_palette_border() {
  for (int16_t i = 0; i < 16; ++i) {
    for (int16_t x = static_cast<int16_t>(111 + i); x <= 528 - i; ++x) {
      put_palette_pixel(x, static_cast<int16_t>(39 + i), static_cast<int16_t>(x - 110));
    }
    for (int16_t y = static_cast<int16_t>(40 + i); y <= 455 - i; ++y) {
      put_palette_pixel(static_cast<int16_t>(528 - i), y, static_cast<int16_t>(y + 379));
    }
    for (int16_t x = static_cast<int16_t>(528 - i); x >= 111 + i; --x) {
      put_palette_pixel(x, static_cast<int16_t>(456 - i), static_cast<int16_t>(x + 307));
    }
    for (int16_t y = static_cast<int16_t>(455 - i); y >= 40 + i; --y) {
      put_palette_pixel(static_cast<int16_t>(111 + i), y, static_cast<int16_t>(y - 38));
    }
  }
}

struct IntroLine {
  const char* text;
  int16_t x;  // 320 - 4 * length: centred
  int16_t y;
};

static const IntroLine kIntroLines[] = {
    {"TORBANIX", 288, 70},
    {"A True-Color Volterra-Lotka Demonstration", 156, 90},
    {"TORBANIX engineers", 248, 340},
    {"Sources: see README.md", 232, 360},
    {"Copyright (c) 2026", 248, 380},
    {"Press a key at any time to proceed:", 180, 415},
};

void intro_screen() {
  if (display_info.only_256 == 0) {
    if (set_display_mode(display_info.vbe_mode) != 0) {
      // 112h passed the checks but cannot be entered: live with 101h.
      display_info.only_256 = 1;
      display_info.vbe_mode = 0x101;
    }
  }
  if (display_info.only_256 != 0) {
    app_state.scheme = SCHEME_GREY;
    set_display_mode(display_info.vbe_mode);
    load_grey_dac();
  }

  draw_palette_border();
  for (const IntroLine& line : kIntroLines) {
    draw_text(line.text, line.x, line.y, 255, 85, 150, 0, 0, 0);
  }

  app_state.intro_render = 1;
  render_fractal();  // a key stops it early and is consumed there
  app_state.intro_render = 0;

  app_state.params.iterations = 256;  // what the first parameter form offers
  read_key();
}
