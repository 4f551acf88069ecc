// The ROM font: every code-page-437 code has a glyph, and the frame
// characters join their neighbours without gaps.
#include <gtest/gtest.h>

#include <cstdint>

#include "pc/font_rom.hpp"

namespace {

const uint8_t* glyph(int code) { return &pc::kFontRom[code * pc::kFontHeight]; }

bool blank(int code) {
  for (int y = 0; y < pc::kFontHeight; ++y)
    if (glyph(code)[y] != 0) return false;
  return true;
}

TEST(PcFont, OnlyTheSpacesAreBlank) {
  // 0 and 32 are spaces, 255 the no-break space; everything else, the
  // symbols of 1-31 and 127 included, has ink.
  for (int code = 0; code < pc::kFontGlyphs; ++code) {
    const bool space = code == 0 || code == 0x20 || code == 0xFF;
    EXPECT_EQ(blank(code), space) << std::hex << code;
  }
}

TEST(PcFont, FrameLinesReachTheEdgesOfTheCell) {
  struct Case {
    uint8_t code;
    bool left, right, top, bottom;  // where lines leave the cell
  };
  const Case cases[] = {
      {0xC4, true, true, false, false}, {0xCD, true, true, false, false},  // ─ ═
      {0xB3, false, false, true, true}, {0xBA, false, false, true, true},  // │ ║
      {0xDA, false, true, false, true}, {0xC9, false, true, false, true},  // ┌ ╔
      {0xBF, true, false, false, true}, {0xBB, true, false, false, true},  // ┐ ╗
      {0xC0, false, true, true, false}, {0xC8, false, true, true, false},  // └ ╚
      {0xD9, true, false, true, false}, {0xBC, true, false, true, false},  // ┘ ╝
      {0xC5, true, true, true, true},   {0xCE, true, true, true, true},    // ┼ ╬
      {0xDB, true, true, true, true},                                      // █
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    const uint8_t* g = glyph(c.code);
    bool left = false, right = false;
    for (int y = 0; y < pc::kFontHeight; ++y) {
      left |= (g[y] & 0x80) != 0;
      right |= (g[y] & 0x01) != 0;
    }
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(right, c.right);
    EXPECT_EQ(g[0] != 0, c.top);
    EXPECT_EQ(g[pc::kFontHeight - 1] != 0, c.bottom);
  }
}

TEST(PcFont, LinesOfNeighbouringCellsMeet) {
  // A horizontal line uses the same rows in ─ and in the corners, so a
  // frame top ┌──┐ is one unbroken line; likewise the columns of │.
  auto rows_at = [](uint8_t code, uint8_t bit) {
    uint16_t rows = 0;
    for (int y = 0; y < pc::kFontHeight; ++y)
      if (glyph(code)[y] & bit) rows = static_cast<uint16_t>(rows | (1u << y));
    return rows;
  };
  EXPECT_EQ(rows_at(0xC4, 0x80), rows_at(0xDA, 0x01));
  EXPECT_EQ(rows_at(0xC4, 0x01), rows_at(0xBF, 0x80));
  EXPECT_EQ(rows_at(0xCD, 0x80), rows_at(0xC9, 0x01));
  EXPECT_EQ(rows_at(0xCD, 0x01), rows_at(0xBB, 0x80));
  EXPECT_EQ(glyph(0xBA)[0], glyph(0xC9)[pc::kFontHeight - 1]);
  EXPECT_EQ(glyph(0xBA)[pc::kFontHeight - 1], glyph(0xC8)[0]);
  EXPECT_EQ(glyph(0xB3)[0], glyph(0xDA)[pc::kFontHeight - 1]);
}

}  // namespace
