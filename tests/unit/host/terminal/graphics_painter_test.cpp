// The picture's place in the terminal's cells and the bands a paint sends.
#include "host/terminal/graphics_painter.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(TerminalGraphics, PictureFillsTheTerminalIn4To3) {
  struct Case {
    host::CellGeometry g;
    int left, top, columns, rows, picture_width, picture_height;
  } cases[] = {
      // 10x20 cells: 800x500 pixels hold 666x500.
      {{80, 25, 10, 20}, 6, 0, 67, 25, 666, 500},
      // A larger terminal: the picture fills it, 1066x800 of 1200x800.
      {{120, 40, 10, 20}, 6, 0, 107, 40, 1066, 800},
      // Images at most 1000 pixels wide (xterm's sixel limit): 100 columns.
      {{120, 40, 10, 20, 1000}, 10, 1, 100, 38, 1000, 750},
      // A tall one: the width limits, the picture centred in the height.
      {{100, 60, 12, 24}, 0, 11, 100, 38, 1200, 900},
      // 24 rows: scaled to them.
      {{80, 24, 12, 24}, 8, 0, 64, 24, 768, 576},
      // Narrow cells: the width limits.
      {{80, 25, 6, 40}, 0, 8, 80, 9, 480, 360},
  };
  for (const Case& c : cases) {
    const auto p = host::place_picture(c.g, 640, 480);
    EXPECT_EQ(p.left, c.left);
    EXPECT_EQ(p.top, c.top);
    EXPECT_EQ(p.columns, c.columns);
    EXPECT_EQ(p.rows, c.rows);
    EXPECT_EQ(p.picture_width, c.picture_width);
    EXPECT_EQ(p.picture_height, c.picture_height);
    EXPECT_EQ(p.width, p.columns * c.g.cell_width);
    EXPECT_LE(p.picture_x + p.picture_width, p.width);
    EXPECT_LE(p.picture_y + p.picture_height, p.height);
  }
}

TEST(TerminalGraphics, SixelBandsNeverReachTheLastRow) {
  for (int cell_height : {13, 16, 20, 24}) {
    const host::CellGeometry g{80, 25, 6, cell_height};
    host::CellGeometry room = g;
    room.rows = 24;
    const auto p = host::place_picture(room, 640, 480);
    const auto bands = host::picture_bands(p, g, host::GraphicsKind::Sixel);
    ASSERT_FALSE(bands.empty());
    EXPECT_EQ(bands.front().first, 0);
    EXPECT_EQ(bands.back().last, p.rows);
    for (std::size_t k = 0; k + 1 < bands.size(); ++k) EXPECT_EQ(bands[k].last, bands[k + 1].first);
    for (const auto& b : bands) {
      const int top = (p.top + b.first) * cell_height;
      const int sixel_height = ((b.last - b.first) * cell_height + 5) / 6 * 6;
      EXPECT_LE(top + sixel_height, 24 * cell_height) << "cells of " << cell_height;
    }
    // Kitty has no such rule: a band a row.
    EXPECT_EQ(host::picture_bands(p, g, host::GraphicsKind::Kitty).size(),
              static_cast<std::size_t>(p.rows));
  }
}

host::Frame grey_frame(uint8_t v) {
  host::Frame f;
  f.width = 640;
  f.height = 480;
  f.rgb.assign(640 * 480 * 3, v);
  return f;
}

int count(const std::string& s, const std::string& what) {
  int n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST(TerminalGraphics, OnlyChangedBandsAreSent) {
  // A 100x30 terminal of 10x20 cells. Kitty: 800x600 in 80 columns from
  // column 11, a band a row. Sixel keeps out of the last row: 773x580 in 78
  // columns from column 12, the bottom band three rows so that its sixel
  // rows end above the last row.
  const struct {
    host::GraphicsKind kind;
    const char* image;
    int images;
    const char* last_band;
  } cases[] = {
      {host::GraphicsKind::Kitty, "a=T", 30, "\x1b[30;11H"},
      {host::GraphicsKind::Sixel, "\x1bP", 27, "\x1b[27;12H"},
  };
  for (const auto& c : cases) {
    host::GraphicsPainter painter(c.kind, {100, 30, 10, 20});
    host::Frame f = grey_frame(40);
    const std::string first = painter.paint(f);
    EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(count(first, c.image), c.images);
    EXPECT_EQ(painter.paint(f), "");
    // A few pixel rows near the bottom change, as a growing picture does.
    for (int y = 470; y < 474; ++y)
      for (int x = 0; x < 640 * 3; ++x) f.rgb[static_cast<std::size_t>(y) * 640 * 3 + x] = 200;
    const std::string next = painter.paint(f);
    EXPECT_EQ(count(next, c.image), 1);
    EXPECT_EQ(next.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(next.find(c.last_band), std::string::npos) << "the last band, at its row";
    painter.invalidate();
    EXPECT_EQ(count(painter.paint(f), c.image), c.images);
    const std::string gone = painter.leave();
    EXPECT_NE(gone.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(gone.find("38;") == std::string::npos && gone.find("48;") == std::string::npos, true);
  }
}

}  // namespace
