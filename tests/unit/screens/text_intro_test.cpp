// Bitmap text in the ROM font and the intro screen with its palette border.
#include <gtest/gtest.h>

#include <cstring>

#include "support/graphics_fixture.hpp"
#include "schemes/schemes.hpp"
#include "screens/screens.hpp"

namespace graphics_test {
namespace {

class DrawTextTest : public GraphicsScreenTest {
 protected:
  void SetUp() override {
    start("default");
    ASSERT_EQ(set_display_mode(0x112), 0);
  }

  // A font table of our own in conventional memory, with glyphs whose every
  // row is different, so that a wrong row, bit order or character offset
  // shows.
  void install_test_font() {
    const pc::FarPtr font = pc::program_data_block(4096);
    for (int code = 0; code < 256; ++code) {
      for (int row = 0; row < 16; ++row) {
        const uint8_t bits = static_cast<uint8_t>(code * 7 + row * 29 + 3);
        pc::poke8(pc::FarPtr{font.segment, static_cast<uint16_t>(font.offset + code * 16 + row)},
                  bits);
      }
    }
    app_state.rom_font = font;
  }
};

TEST_F(DrawTextTest, GlyphBitsBecomeOpaquePixelsLeftmostBitFirst) {
  install_test_font();
  const char* text = "A\xB0z";  // a character above 127 included
  const Rgb fg{10, 20, 30}, bg{200, 100, 50};
  draw_text(text, 100, 50, fg.r, fg.g, fg.b, bg.r, bg.g, bg.b);
  for (int j = 0; j < 3; ++j) {
    const int code = static_cast<uint8_t>(text[j]);
    for (int row = 0; row < 16; ++row) {
      const uint8_t bits = static_cast<uint8_t>(code * 7 + row * 29 + 3);
      for (int k = 0; k < 8; ++k) {
        const Rgb want = (bits & (0x80 >> k)) ? fg : bg;
        ASSERT_EQ(stored(100 + 8 * j + k, 50 + row), want)
            << "character " << j << " row " << row << " bit " << k;
      }
    }
  }
  // Nothing outside the 24 x 16 cells.
  for (int y = 49; y <= 66; ++y) {
    EXPECT_EQ(stored(99, y), (Rgb{0, 0, 0})) << y;
    EXPECT_EQ(stored(124, y), (Rgb{0, 0, 0})) << y;
  }
  for (int x = 99; x <= 124; ++x) {
    EXPECT_EQ(stored(x, 49), (Rgb{0, 0, 0})) << x;
    EXPECT_EQ(stored(x, 66), (Rgb{0, 0, 0})) << x;
  }
}

TEST_F(DrawTextTest, RomFontFromTheVideoBiosDrawsRealGlyphs) {
  draw_text("TORBANIX \xDB", 200, 200, 255, 85, 150, 0, 0, 0);
  EXPECT_EQ(text_mismatch("TORBANIX \xDB", 200, 200, {255, 85, 150}, {0, 0, 0}), "");
  // The ROM glyphs are not blank: 'T' lights some pixels, the full block
  // (DBh) lights most of its cell.
  int lit_t = 0, lit_block = 0;
  for (int y = 200; y < 216; ++y) {
    for (int k = 0; k < 8; ++k) {
      lit_t += stored(200 + k, y) == Rgb{255, 85, 150};
      lit_block += stored(200 + 72 + k, y) == Rgb{255, 85, 150};
    }
  }
  EXPECT_GT(lit_t, 8);
  EXPECT_GT(lit_block, 64);
}

TEST_F(DrawTextTest, EmptyStringDrawsNothing) {
  const std::vector<uint8_t> before = machine->adapter().vram();
  draw_text("", 300, 300, 255, 255, 255, 255, 255, 255);
  EXPECT_TRUE(machine->adapter().vram() == before);
}

TEST_F(DrawTextTest, TextGoesThroughTheSchemeOfPutPixel) {
  ASSERT_EQ(set_display_mode(0x101), 0);
  app_state.scheme = SCHEME_GREY;
  install_test_font();
  draw_text("M", 40, 40, 120, 120, 120, 80, 80, 80);
  const uint8_t fg = grey_index(120, 120, 120), bg = grey_index(80, 80, 80);
  ASSERT_NE(fg, bg);
  for (int row = 0; row < 16; ++row) {
    const uint8_t bits = static_cast<uint8_t>('M' * 7 + row * 29 + 3);
    for (int k = 0; k < 8; ++k) {
      EXPECT_EQ(pixel_value(40 + k, 40 + row), (bits & (0x80 >> k)) ? fg : bg) << row << "," << k;
    }
  }
}

// --- the intro screen ---------------------------------------------------------

struct BorderSample {
  const char* edge;
  int x, y;
  int entry;
};

// Samples of every edge for the outermost, a middle and the innermost ring,
// corners included (each corner belongs to the top or bottom edge).
std::vector<BorderSample> border_samples() {
  std::vector<BorderSample> s;
  for (int i : {0, 7, 15}) {
    for (int x : {111 + i, 250, 528 - i}) s.push_back({"top", x, 39 + i, x - 110});
    for (int y : {40 + i, 247, 455 - i}) s.push_back({"right", 528 - i, y, y + 379});
    for (int x : {528 - i, 333, 111 + i}) s.push_back({"bottom", x, 456 - i, x + 307});
    for (int y : {455 - i, 100, 40 + i}) s.push_back({"left", 111 + i, y, y - 38});
  }
  return s;
}

class IntroScreenTest : public GraphicsScreenTest {
 protected:
  // The first key stops the demonstration picture after its first row (the
  // renderer reads it), the second leaves the intro.
  void run_intro(const std::string& profile) {
    start(profile);
    machine->keyboard().push('x');
    host.keys = {'y'};
    intro_screen();
  }
};

TEST_F(IntroScreenTest, TrueColourBorderShowsThePaletteEntryOfEachEdgePosition) {
  run_intro("default");
  EXPECT_EQ(display_info.vbe_mode, 0x112);
  EXPECT_EQ(display_info.only_256, 0);
  EXPECT_EQ(app_state.scheme, SCHEME_TRUECOLOR);
  for (const BorderSample& s : border_samples()) {
    const PaletteEntry& e = app_state.palette[s.entry];
    EXPECT_EQ(stored(s.x, s.y), (Rgb{e.red, e.green, e.blue}))
        << s.edge << " (" << s.x << ", " << s.y << ") entry " << s.entry;
  }
}

TEST_F(IntroScreenTest, BorderIsSixteenPixelsWideAndNothingElseIsOutsideIt) {
  run_intro("default");
  // Everything outside x 111-528, y 39-456 stays black.
  for (int y = 0; y < 480; y += 3) {
    for (int x = 0; x < 640; ++x) {
      if (x >= 111 && x <= 528 && y >= 39 && y <= 456) continue;
      ASSERT_EQ(stored(x, y), (Rgb{0, 0, 0})) << x << "," << y;
    }
  }
  // The band is exactly 16 rings: ring 15 at x 126 is painted, x 127 (the
  // inner square, outside any text) is black.
  const PaletteEntry& left = app_state.palette[250 - 38];
  EXPECT_EQ(stored(126, 250), (Rgb{left.red, left.green, left.blue}));
  EXPECT_EQ(stored(127, 250), (Rgb{0, 0, 0}));
}

TEST_F(IntroScreenTest, TitleLinesAreCentredInPinkOnBlack) {
  run_intro("default");
  const Rgb pink{255, 85, 150}, black{0, 0, 0};
  EXPECT_EQ(text_mismatch("TORBANIX", 288, 70, pink, black), "");
  EXPECT_EQ(text_mismatch("A True-Color Volterra-Lotka Demonstration", 156, 90, pink, black), "");
  EXPECT_EQ(text_mismatch("Press a key at any time to proceed:", 180, 415, pink, black), "");
  // The three credit lines: 18, 22 and 18 characters at 320 - 4n; at least
  // their first and last cells hold glyph pixels.
  for (int y : {340, 360, 380}) {
    const int n = y == 360 ? 22 : 18;
    int lit_first = 0, lit_last = 0, lit_outside = 0;
    for (int r = 0; r < 16; ++r) {
      for (int k = 0; k < 8; ++k) {
        lit_first += stored(320 - 4 * n + k, y + r) == pink;
        lit_last += stored(320 + 4 * n - 8 + k, y + r) == pink;
        lit_outside += stored(320 - 4 * n - 8 + k, y + r) == pink;
        lit_outside += stored(320 + 4 * n + k, y + r) == pink;
      }
    }
    EXPECT_GT(lit_first, 0) << y;
    EXPECT_GT(lit_last, 0) << y;
    EXPECT_EQ(lit_outside, 0) << y;
  }
}

TEST_F(IntroScreenTest, KeyStopsThePictureAndOneMoreKeyLeaves) {
  run_intro("default");
  EXPECT_TRUE(machine->keyboard().empty());
  EXPECT_TRUE(host.keys.empty());
  EXPECT_EQ(app_state.intro_render, 0);
  EXPECT_EQ(app_state.params.iterations, 256);
  // Only the bottom row of the picture (screen row 319) was drawn.
  int drawn_319 = 0, drawn_318 = 0;
  for (int x = 156; x <= 483; ++x) {
    drawn_319 += !(stored(x, 319) == Rgb{0, 0, 0});
    drawn_318 += !(stored(x, 318) == Rgb{0, 0, 0});
  }
  EXPECT_GT(drawn_319, 0);
  EXPECT_EQ(drawn_318, 0);
}

// Without a usable mode 112h the intro is shown in greys in mode 101h.
class IntroGreyTest : public IntroScreenTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(IntroGreyTest, FallsBackToGreysInMode101) {
  run_intro(GetParam());
  EXPECT_EQ(display_info.only_256, 1);
  EXPECT_EQ(display_info.vbe_mode, 0x101);
  EXPECT_EQ(app_state.scheme, SCHEME_GREY);
  EXPECT_EQ(machine->adapter().current_vbe_mode(), 0x101);
  ASSERT_FALSE(host.modes.empty());
  EXPECT_EQ(host.modes.back(), 0x101);
  for (const BorderSample& s : border_samples()) {
    const PaletteEntry& e = app_state.palette[s.entry];
    EXPECT_EQ(pixel_value(s.x, s.y), grey_index(e.red, e.green, e.blue))
        << s.edge << " (" << s.x << ", " << s.y << ")";
  }
  // The DAC holds the 192 grey steps: each level k, then its two tints.
  const auto& dac = machine->adapter().dac();
  for (int k = 0; k < 63; ++k) {
    const uint8_t v = static_cast<uint8_t>(k);
    EXPECT_EQ(dac[3 * k], (pc::Adapter::DacEntry{v, v, v})) << k;
    EXPECT_EQ(dac[3 * k + 1], (pc::Adapter::DacEntry{v, v, uint8_t(v + 1)})) << k;
    EXPECT_EQ(dac[3 * k + 2], (pc::Adapter::DacEntry{uint8_t(v + 1), v, uint8_t(v + 1)})) << k;
  }
  for (int i = 189; i <= 191; ++i) EXPECT_EQ(dac[i], (pc::Adapter::DacEntry{63, 63, 63})) << i;
  // The title in the grey of its colour.
  const uint8_t fg = grey_index(255, 85, 150), bg = grey_index(0, 0, 0);
  for (int r = 0; r < 16; ++r) {
    const uint8_t bits = glyph_row('T', r);
    for (int k = 0; k < 8; ++k) {
      EXPECT_EQ(pixel_value(288 + k, 70 + r), (bits & (0x80 >> k)) ? fg : bg);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Adapters, IntroGreyTest, ::testing::Values("vga256", "broken-112h"),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

}  // namespace
}  // namespace graphics_test
