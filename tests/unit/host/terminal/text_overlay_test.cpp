// Text found again in a graphics frame: the lines the program draws from the
// ROM font, wherever they are, and nothing in a picture of many colours.
#include "host/terminal/text_overlay.hpp"

#include <gtest/gtest.h>

#include <string>

#include "host/common/frame.hpp"
#include "pc/font_rom.hpp"
#include "support/frame_drawing.hpp"

namespace {

using frame_drawing::draw_glyphs;
using frame_drawing::noisy_frame;
using frame_drawing::solid_frame;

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
