// The picture a person sees: text cells through the font and the text
// colours, 256-colour modes through the DAC, true colour through the card's
// channel bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "host/common/frame.hpp"
#include "pc/machine.hpp"

namespace {

using host::Frame;
using host::Rgb;

Rgb pixel(const Frame& f, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * f.width + x) * 3;
  return Rgb{f.rgb[i], f.rgb[i + 1], f.rgb[i + 2]};
}

bool same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

std::string show(Rgb c) {
  char s[16];
  std::snprintf(s, sizeof s, "%02X%02X%02X", c.r, c.g, c.b);
  return s;
}

uint8_t font_row(const pc::Machine& m, uint8_t character, int row) {
  return m.memory().read8(pc::linear_address({pc::kRomSegment, pc::kFontOffset}) + character * 16u +
                          static_cast<uint32_t>(row));
}

void set_vbe_mode(pc::Machine& m, uint16_t mode) {
  pc::Regs r;
  r.ax = 0x4F02;
  r.bx = mode;
  m.int10(r);
  ASSERT_EQ(r.ax, 0x004F) << std::hex << mode;
}

TEST(Frame, DacSixBitsScaleToEightRounded) {
  for (int v = 0; v < 64; ++v) {
    const uint8_t expected = static_cast<uint8_t>(std::lround(v * 255.0 / 63.0));
    EXPECT_EQ(host::dac6_to_8(static_cast<uint8_t>(v)), expected) << v;
    // The DAC keeps six bits: the two above them never matter.
    EXPECT_EQ(host::dac6_to_8(static_cast<uint8_t>(v | 0xC0)), expected) << v;
    if (v > 0) {
      EXPECT_GT(host::dac6_to_8(static_cast<uint8_t>(v)),
                host::dac6_to_8(static_cast<uint8_t>(v - 1)));
    }
  }
  EXPECT_EQ(host::dac6_to_8(0), 0);
  EXPECT_EQ(host::dac6_to_8(42), 0xAA);
  EXPECT_EQ(host::dac6_to_8(63), 0xFF);
  // Where the scale and a plain repeat of the top bits part.
  EXPECT_EQ(host::dac6_to_8(11), 45);
  EXPECT_EQ(host::dac6_to_8(52), 210);
}

TEST(Frame, TextColoursAreTheStandardSixteen) {
  const char* expected[16] = {"000000", "0000AA", "00AA00", "00AAAA", "AA0000", "AA00AA",
                              "AA5500", "AAAAAA", "555555", "5555FF", "55FF55", "55FFFF",
                              "FF5555", "FF55FF", "FFFF55", "FFFFFF"};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(show(host::text_color(i)), expected[i]) << i;
}

class TextFrame : public ::testing::Test {
 protected:
  // A double-line box in blinking yellow on blue around "TORBANIX", the rest
  // of the screen light grey on black.
  void SetUp() override {
    const uint8_t box = 0x9E;  // blink, background 1, foreground 14
    const char* rows[3] = {"\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB", "\xBATORBANIX\xBA",
                           "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC"};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 10; ++c)
        m.text().set_cell(1 + c, 1 + r, pc::TextCell{static_cast<uint8_t>(rows[r][c]), box});
    m.text().set_cursor_shape(0x2000);  // hidden, as every program screen has it
  }
  pc::Machine m;
};

TEST_F(TextFrame, CellsAreGlyphsInTheirColours) {
  const Frame f = host::render_frame(m, true);
  ASSERT_EQ(f.width, 640);
  ASSERT_EQ(f.height, 400);
  const Rgb yellow = host::text_color(14), blue = host::text_color(1), black = host::text_color(0);
  // Every pixel of the box cells is the glyph's bit: yellow on, blue off.
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 10; ++c) {
      const pc::TextCell cell = m.text().cell(c, r);
      for (int y = 0; y < 16; ++y) {
        const uint8_t bits = font_row(m, cell.character, y);
        for (int x = 0; x < 8; ++x) {
          const Rgb want = (bits & (0x80 >> x)) ? yellow : blue;
          ASSERT_TRUE(same(pixel(f, c * 8 + x, r * 16 + y), want))
              << "cell " << c << "," << r << " pixel " << x << "," << y;
        }
      }
    }
  }
  // The double horizontal line has ink in its cell; the blank cells none.
  int ink = 0;
  for (int y = 0; y < 16; ++y) ink += font_row(m, 0xCD, y) != 0;
  EXPECT_GE(ink, 2);
  EXPECT_TRUE(same(pixel(f, 0, 0), black));
  EXPECT_TRUE(same(pixel(f, 639, 399), black));
}

TEST_F(TextFrame, BlinkingCellsShowOnlyTheirBackgroundInTheHiddenPhase) {
  const Frame f = host::render_frame(m, false);
  const Rgb blue = host::text_color(1);
  for (int y = 16; y < 64; ++y)
    for (int x = 8; x < 88; ++x) ASSERT_TRUE(same(pixel(f, x, y), blue)) << x << "," << y;
}

TEST_F(TextFrame, BackgroundTakesThreeBitsAndTheCursorIsAnUnderline) {
  m.text().set_cell(40, 10, pc::TextCell{' ', 0x70});  // light grey background
  m.text().set_cell(41, 10, pc::TextCell{' ', 0xF0});  // the blink bit is not a background bit
  m.text().set_cursor(42, 12);
  m.text().set_cursor_shape(0x0607);
  const Frame f = host::render_frame(m, true);
  EXPECT_EQ(show(pixel(f, 40 * 8, 10 * 16)), "AAAAAA");
  EXPECT_EQ(show(pixel(f, 41 * 8, 10 * 16)), "AAAAAA");
  // Scan lines 13 and 14 of the cursor's cell, in its foreground colour.
  EXPECT_EQ(show(pixel(f, 42 * 8 + 3, 12 * 16 + 13)), "AAAAAA");
  EXPECT_EQ(show(pixel(f, 42 * 8 + 3, 12 * 16 + 14)), "AAAAAA");
  EXPECT_EQ(show(pixel(f, 42 * 8 + 3, 12 * 16 + 12)), "000000");
  // The cursor blinks with the text.
  EXPECT_EQ(show(pixel(host::render_frame(m, false), 42 * 8 + 3, 12 * 16 + 13)), "000000");
}

TEST(Frame, PackedPixelsGoThroughTheDac) {
  pc::Machine m;
  set_vbe_mode(m, 0x101);
  m.outb(0x3C8, 200);
  m.outb(0x3C9, 63);
  m.outb(0x3C9, 32);
  m.outb(0x3C9, 1);
  const uint32_t pitch = m.adapter().mode_info(0x101)->bytes_per_scan_line;
  m.adapter().vram()[479 * pitch + 639] = 200;  // bottom right, past the first bank
  const Frame f = host::render_frame(m, true);
  ASSERT_EQ(f.width, 640);
  ASSERT_EQ(f.height, 480);
  EXPECT_EQ(show(pixel(f, 639, 479)), "FF8204");
  // Untouched pixels are DAC entry 0 of the mode's default palette: black.
  EXPECT_EQ(show(pixel(f, 0, 0)), "000000");
}

TEST(Frame, TrueColourTakesEachChannelFromTheCardsByte) {
  struct Case {
    const char* profile;
    uint8_t bytes[3];  // bytes 0, 1, 2 of the pixel
  };
  // Red AAh, green 55h, blue 11h, stored as each card keeps it.
  for (const Case& c : {Case{"default", {0x11, 0x55, 0xAA}}, Case{"bgr", {0xAA, 0x55, 0x11}},
                        Case{"no-positions-red-first", {0xAA, 0x55, 0x11}}}) {
    pc::Machine m(pc::adapter_profile(c.profile));
    set_vbe_mode(m, 0x112);
    const uint32_t pitch = m.adapter().mode_info(0x112)->bytes_per_scan_line;
    const uint32_t base = 300 * pitch + 123 * 3;
    for (int i = 0; i < 3; ++i) m.adapter().vram()[base + i] = c.bytes[i];
    const Frame f = host::render_frame(m, true);
    ASSERT_EQ(f.height, 480) << c.profile;
    EXPECT_EQ(show(pixel(f, 123, 300)), "AA5511") << c.profile;
    EXPECT_EQ(show(pixel(f, 124, 300)), "000000") << c.profile;
  }
}

TEST(Frame, BlinkIsSixteenRetracesOnSixteenOffAtSeventyHertz) {
  EXPECT_TRUE(host::blink_visible_at(0));
  EXPECT_TRUE(host::blink_visible_at(16 * 1'000'000 / 70 - 1));
  EXPECT_FALSE(host::blink_visible_at(16 * 1'000'000 / 70 + 1));
  EXPECT_FALSE(host::blink_visible_at(32 * 1'000'000 / 70 - 1));
  EXPECT_TRUE(host::blink_visible_at(32 * 1'000'000 / 70 + 1));
}

TEST(Frame, TheNextBlinkChangeIsTheFirstMomentOfTheOtherPhase) {
  for (uint64_t now : {uint64_t{0}, uint64_t{1}, uint64_t{228'571}, uint64_t{228'572},
                       uint64_t{500'000}, uint64_t{457'142}, uint64_t{3'600'000'000}}) {
    const uint64_t next = host::next_blink_change_us(now);
    ASSERT_GT(next, now);
    EXPECT_EQ(host::blink_visible_at(next - 1), host::blink_visible_at(now)) << now;
    EXPECT_NE(host::blink_visible_at(next), host::blink_visible_at(now)) << now;
  }
}

}  // namespace
