// Frames made by hand for the terminal host's tests: a solid colour, a
// many-coloured picture, and text drawn into a frame from the font ROM as the
// program draws it on its graphics screens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/common/frame.hpp"
#include "pc/font_rom.hpp"

namespace frame_drawing {

inline host::Frame solid_frame(int width, int height, host::Rgb c) {
  host::Frame f;
  f.width = width;
  f.height = height;
  for (int i = 0; i < width * height; ++i) f.rgb.insert(f.rgb.end(), {c.r, c.g, c.b});
  return f;
}

// Draws `text` into the frame as the program does: each glyph's 8x16 box
// in ink and background.
inline void draw_glyphs(host::Frame& f, const std::string& text, int x, int y, host::Rgb ink,
                        host::Rgb background) {
  for (int r = 0; r < 16; ++r)
    for (std::size_t j = 0; j < text.size(); ++j) {
      const uint8_t bits = pc::kFontRom[static_cast<uint8_t>(text[j]) * 16 + r];
      for (int k = 0; k < 8; ++k) {
        const host::Rgb c = (bits & (0x80 >> k)) ? ink : background;
        const int px = x + 8 * static_cast<int>(j) + k;
        uint8_t* p = &f.rgb[(static_cast<std::size_t>(y + r) * f.width + px) * 3];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
      }
    }
}

// A picture of many colours below row 300, as a fractal would be.
inline host::Frame noisy_frame() {
  host::Frame f = solid_frame(640, 480, {0, 0, 0});
  for (int y = 300; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      uint8_t* p = &f.rgb[(static_cast<std::size_t>(y) * 640 + x) * 3];
      p[0] = static_cast<uint8_t>(x * 7 + y);
      p[1] = static_cast<uint8_t>(x ^ y);
      p[2] = static_cast<uint8_t>(y * 3);
    }
  return f;
}

}  // namespace frame_drawing
