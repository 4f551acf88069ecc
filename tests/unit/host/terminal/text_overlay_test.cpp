// Text found again in a graphics frame: the lines the program draws from the
// ROM font, wherever they are, and nothing in a picture of many colours.
#include "host/terminal/text_overlay.hpp"

#include <gtest/gtest.h>

#include <string>

#include "host/common/frame.hpp"
#include "pc/font_rom.hpp"

namespace {

host::Frame solid_frame(int width, int height, host::Rgb c) {
  host::Frame f;
  f.width = width;
  f.height = height;
  for (int i = 0; i < width * height; ++i) f.rgb.insert(f.rgb.end(), {c.r, c.g, c.b});
  return f;
}

// Draws `text` into the frame as the program does: each glyph's 8x16 box
// in ink and background.
void draw_glyphs(host::Frame& f, const std::string& text, int x, int y, host::Rgb ink,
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

// A picture of many colours, as a fractal would be.
host::Frame noisy_frame() {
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

TEST(TerminalTextOverlay, FindsTheLinesTheProgramDraws) {
  host::Frame f = noisy_frame();
  // At positions that are no multiple of 8 or 16, as on the channel screen.
  draw_glyphs(f, "Which color would you like the program to consider as blue?", 85, 50,
              {255, 255, 128}, {0, 0, 0});
  draw_glyphs(f, "(press 0, 1 or 2) ===>", 109, 70, {255, 255, 128}, {0, 0, 0});
  draw_glyphs(f, " 1 ", 313, 192, {0, 0, 0}, {0, 255, 0});
  draw_glyphs(f, ".", 400, 120, {255, 255, 255}, {0, 0, 0});  // too little ink to count
  const auto runs = host::find_text(f, pc::kFontRom);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, "Which color would you like the program to consider as blue?");
  EXPECT_EQ(runs[0].x, 85);
  EXPECT_EQ(runs[0].y, 50);
  EXPECT_EQ(runs[0].ink.b, 128);
  EXPECT_EQ(runs[1].text, "(press 0, 1 or 2) ===>");
  EXPECT_EQ(runs[2].text, "1");
  EXPECT_EQ(runs[2].x, 321);
  EXPECT_EQ(runs[2].ink.g, 0);
  EXPECT_EQ(runs[2].background.g, 255);

  // The picture of many colours holds no text.
  EXPECT_TRUE(host::find_text(noisy_frame(), pc::kFontRom).empty());

  host::erase_text(f, runs);
  const auto none = host::find_text(f, pc::kFontRom);
  ASSERT_EQ(none.size(), 0u);
}

}  // namespace
