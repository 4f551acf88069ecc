/*
 * Paints text screens, graphics frames and messages through the terminal painter and checks the
 * result on a small model terminal. Painted bytes go into the model's write(), which moves the
 * cursor, changes the colours or stores a glyph, and the tests then read cells, rows and a count
 * of writes. Painter and model must start at the same size and see the same updates in order,
 * since the painter sends only what differs from its last paint. The colour, sizing, scaling and
 * row-dropping functions are also tested directly with worked values.
 */
#include "host/terminal/terminal_screen.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/common/cp437.hpp"
#include "host/common/frame.hpp"
#include "host/terminal/text_overlay.hpp"
#include "pc/font_rom.hpp"
#include "support/frame_drawing.hpp"
#include "pc/textmode.hpp"

namespace {

using frame_drawing::draw_glyphs;
using frame_drawing::noisy_frame;
using frame_drawing::solid_frame;

using host::CellLook;
using host::term_index;
using host::term_rgb;
using host::TermColor;

// A small terminal that understands what the painter writes (cursor
// positioning, SGR colours, UTF-8 text), so a test can check what a person
// would see rather than the exact bytes.
class ModelTerminal {
 public:
  ModelTerminal(int columns, int rows)
      : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns) * rows) {}

  // Cursor and colours carry over from one call to the next, as in a real terminal, but decoding
  // does not: an escape sequence or a UTF-8 character has to lie whole within one string. A failed
  // ASSERT leaves only the helper it stands in, so the test that called write() carries on.
  void write(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
      const unsigned char b = static_cast<unsigned char>(s[i]);
      if (b == 0x1B) {
        ASSERT_LT(i + 1, s.size());
        ASSERT_EQ(s[i + 1], '[') << "only CSI sequences are expected";
        // Parameter bytes all lie below 0x40, so the first byte from 0x40 to 0x7E ends the
        // sequence. For ESC [ 1 ; 4 H the parameters are "1;4" and the final byte is 'H', and
        // reading resumes right after it.
        std::size_t j = i + 2;
        while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7E)) ++j;
        ASSERT_LT(j, s.size());
        control(s.substr(i + 2, j - i - 2), s[j]);
        i = j + 1;
        continue;
      }
      ASSERT_GE(b, 0x20) << "no control characters in painted text";
      // The lead byte tells the length and keeps its low bits; each following byte adds six more.
      // The upper half block E2 96 80 has length 3: 0xE2 & 0x0F is 2, then 2 << 6 | 0x16 is 0x96,
      // then 0x96 << 6 | 0 is U+2580.
      const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      char32_t c = len == 1 ? b : b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
      for (std::size_t k = 1; k < len; ++k)
        c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
      i += len;
      put(c);
    }
  }

  const CellLook& at(int column, int row) const {
    return cells_[static_cast<std::size_t>(row) * columns_ + column];
  }
  // One glyph per cell, joined as UTF-8. A byte offset in the result equals a column only while
  // all the glyphs before it are ASCII.
  std::string row_text(int row) const {
    std::string out;
    for (int c = 0; c < columns_; ++c) host::append_utf8(out, at(c, row).glyph);
    return out;
  }
  // Counts every character stored, including one that overwrites a cell with the same look, so
  // tests take the difference around a paint to see how much was sent.
  int cells_written() const { return written_; }

 private:
  void control(const std::string& params, char final) {
    std::vector<int> n;
    std::size_t pos = 0;
    // The <= lets an empty parameter list, or an empty last field, still yield one 0. "1;4" gives
    // 1 and 4, "" gives a single 0.
    while (pos <= params.size()) {
      const std::size_t end = std::min(params.find(';', pos), params.size());
      n.push_back(end > pos ? std::stoi(params.substr(pos, end - pos)) : 0);
      pos = end + 1;
    }
    if (final == 'H') {
      // Cursor positions count from 1 on the wire and from 0 here. A missing column means the
      // first one.
      row_ = n[0] - 1;
      column_ = n.size() > 1 ? n[1] - 1 : 0;
      return;
    }
    // Anything but a cursor move or a colour change fails the test, so clearing or scrolling
    // sequences would show up here.
    ASSERT_EQ(final, 'm');
    for (std::size_t k = 0; k < n.size(); ++k) {
      const int p = n[k];
      // Used only by the codes that exist in pairs: 38 and 39 set the foreground, 48 and 49 the
      // background. The plain colour codes below name their field directly.
      TermColor* target = (p >= 30 && p <= 39) || (p >= 90 && p <= 97) ? &fg_ : &bg_;
      if (p == 38 || p == 48) {
        // 38;2;r;g;b carries three components and 38;5;n a palette index. The extra numbers must
        // be skipped, or the loop would read them as codes of their own: in 38;5;40 the 40 would
        // set the background. at() throws if the sequence is cut short.
        if (n.at(k + 1) == 2) {
          *target = term_rgb(static_cast<uint8_t>(n.at(k + 2)), static_cast<uint8_t>(n.at(k + 3)),
                             static_cast<uint8_t>(n.at(k + 4)));
          k += 4;
        } else {
          *target = term_index(static_cast<uint8_t>(n.at(k + 2)));
          k += 2;
        }
      } else if (p == 39 || p == 49) {
        *target = host::kTermDefault;
      } else if (p >= 30 && p <= 37) {
        fg_ = term_index(static_cast<uint8_t>(p - 30));
      } else if (p >= 90 && p <= 97) {
        // The bright colours follow the eight normal ones, so 90 becomes index 8 and 97 becomes
        // 15.
        fg_ = term_index(static_cast<uint8_t>(p - 90 + 8));
      } else if (p >= 40 && p <= 47) {
        bg_ = term_index(static_cast<uint8_t>(p - 40));
      } else if (p >= 100 && p <= 107) {
        bg_ = term_index(static_cast<uint8_t>(p - 100 + 8));
      } else {
        // A reset (code 0, or no parameter at all) ends here too: the model accepts colour codes
        // only.
        FAIL() << "unexpected SGR " << p;
      }
    }
  }

  void put(char32_t c) {
    // Also catches text sent before a valid cursor move, such as one with row 0, which control()
    // turns into -1.
    ASSERT_TRUE(row_ >= 0 && row_ < rows_ && column_ >= 0 && column_ < columns_)
        << "text written outside the terminal at " << column_ << "," << row_;
    cells_[static_cast<std::size_t>(row_) * columns_ + column_] = {c, fg_, bg_};
    ++written_;
    // There is no wrapping: further text in the row overwrites the last cell and is still counted.
    // Reaching the next row takes a cursor move.
    if (column_ < columns_ - 1) ++column_;  // the last column holds the cursor
  }

  int columns_, rows_;
  std::vector<CellLook> cells_;
  int row_ = 0, column_ = 0;
  // Colours last until changed, so a painter that leaves out a colour it believes is already set
  // gets the wrong look here if it is mistaken.
  TermColor fg_ = host::kTermDefault, bg_ = host::kTermDefault;
  int written_ = 0;
};

// The attribute's low four bits are the ink, the next three the background, and the top bit means
// blinking. The default 0x07 is light grey on black.
std::vector<pc::TextCell> blank_screen(uint8_t attribute = 0x07) {
  return std::vector<pc::TextCell>(static_cast<std::size_t>(pc::kTextColumns) * pc::kTextRows,
                                   pc::TextCell{0x20, attribute});
}

// Takes one code page 437 byte per cell. The cells are one continuous array, so text longer than
// the rest of its row runs on into the next; it must end within the screen.
void put_text(std::vector<pc::TextCell>& cells, int column, int row, const std::string& cp437,
              uint8_t attribute) {
  for (std::size_t k = 0; k < cp437.size(); ++k)
    cells[static_cast<std::size_t>(row) * pc::kTextColumns + column + k] = {
        static_cast<uint8_t>(cp437[k]), attribute};
}

TEST(TerminalColors, VgaTextColorsToAnsiIndices) {
  // VGA orders blue-green-red, ANSI red-green-blue; the bright half follows.
  const uint8_t expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  // The conversion swaps bits 0 and 2 and keeps bits 1 and 3: 3 (011) becomes 6 (110), and 9
  // (1001) becomes 12 (1100).
  for (int i = 0; i < 16; ++i) EXPECT_EQ(host::ansi_index_of_text_color(i), expected[i]) << i;
}

TEST(TerminalColors, TruecolorOnlyWhenTheTerminalSaysSo) {
  EXPECT_TRUE(host::terminal_has_truecolor("truecolor"));
  EXPECT_TRUE(host::terminal_has_truecolor("24bit"));
  // A null pointer stands for an unset environment variable.
  EXPECT_FALSE(host::terminal_has_truecolor(nullptr));
  EXPECT_FALSE(host::terminal_has_truecolor(""));
  EXPECT_FALSE(host::terminal_has_truecolor("256"));
}

TEST(TerminalColors, NearestOf256Colours) {
  struct Case {
    host::Rgb c;
    uint8_t index;
  };
  // Indices 16 to 231 are a cube with levels 0, 95, 135, 175, 215 and 255; 232 to 255 are greys at
  // 8, 18 and so on up to 238. Blue 114 and 116 lie on either side of 115, the middle between 95
  // and 135. Grey 100 is 5 away from the cube's 95 but only 2 from the grey 98, hence 232 + 9.
  // Black and white go to the cube, not to the first 16 entries, whose colours a terminal may
  // redefine.
  const Case cases[] = {
      {{0, 0, 0}, 16},        {{255, 255, 255}, 231}, {{255, 0, 0}, 196},
      {{0, 255, 0}, 46},      {{0, 0, 255}, 21},      {{95, 135, 175}, 16 + 36 * 1 + 6 * 2 + 3},
      {{128, 128, 128}, 244}, {{8, 8, 8}, 232},       {{238, 238, 238}, 255},
      {{0, 0, 114}, 17},      {{0, 0, 116}, 18},      {{100, 100, 100}, 241},
  };
  for (const Case& k : cases)
    EXPECT_EQ(host::nearest_palette_256(k.c), k.index)
        << int{k.c.r} << "," << int{k.c.g} << "," << int{k.c.b};
}

TEST(TerminalText, CodePage437AndColoursAsLooks) {
  auto cells = blank_screen(0x1B);  // light cyan on blue
  put_text(cells, 0, 0, "\xC9\x9D\x01\xB0", 0x1B);
  for (bool truecolor : {false, true}) {
    const auto looks = host::text_looks(cells, true, truecolor);
    ASSERT_EQ(looks.size(), cells.size());
    EXPECT_EQ(looks[0].glyph, U'\u2554');  // double top-left corner
    EXPECT_EQ(looks[1].glyph, U'\u00A5');  // yen sign
    EXPECT_EQ(looks[2].glyph, U'\u263A');  // white smiling face
    EXPECT_EQ(looks[3].glyph, U'\u2591');  // light shade
    const host::Rgb cyan = host::text_color(11), blue = host::text_color(1);
    // Attribute 0x1B is ink 11 on background 1. Without truecolor these become ANSI 14 and 4 by
    // the bit swap; with it the VGA colours are sent as they are.
    EXPECT_EQ(looks[0].fg, truecolor ? term_rgb(cyan.r, cyan.g, cyan.b) : term_index(14));
    EXPECT_EQ(looks[0].bg, truecolor ? term_rgb(blue.r, blue.g, blue.b) : term_index(4));
  }
}

TEST(TerminalText, BlinkingCellsHideWithTheBlinkPhase) {
  auto cells = blank_screen(0x17);
  // 0x8E is the blink bit, background 0 and ink 14, which is ANSI 11.
  put_text(cells, 5, 3, "Hi", 0x8E);  // blinking yellow on black
  const auto shown = host::text_looks(cells, true, false);
  const auto hidden = host::text_looks(cells, false, false);
  const std::size_t i = 3 * pc::kTextColumns + 5;
  EXPECT_EQ(shown[i].glyph, U'H');
  EXPECT_EQ(shown[i].fg, term_index(11));
  EXPECT_EQ(hidden[i].glyph, U' ');
  // Equal colours leave no trace of the old ink in a hidden cell, so it compares as a plain blank.
  EXPECT_EQ(hidden[i].fg, hidden[i].bg);
  // Cells without the blink bit do not change.
  EXPECT_EQ(shown[0], hidden[0]);
}

TEST(TerminalPainterTest, TextScreenIsCentredAndReadable) {
  host::TerminalPainter painter(100, 30, false);
  ModelTerminal term(100, 30);
  auto cells = blank_screen(0x1B);
  put_text(cells, 6, 2, "TORBANIX - A demonstration", 0x1B);
  term.write(painter.paint_text(cells, true));
  // Column 7, row 3 of the text screen, placed at (10, 2) in the terminal.
  EXPECT_EQ(term.row_text(2 + 2).substr(10 + 6, 26), "TORBANIX - A demonstration");
  EXPECT_EQ(term.at(10 + 6, 4).fg, term_index(14));
  EXPECT_EQ(term.at(10 + 6, 4).bg, term_index(4));
  // The margins are black.
  EXPECT_EQ(term.at(0, 0).bg, term_index(0));
  // The text screen covers columns 10 to 89 and rows 2 to 26: (100 - 80) / 2 is 10 and (30 - 25) /
  // 2 is 2, rounded down. The checks below probe the cells just outside both sides and the last
  // cell inside.
  EXPECT_EQ(term.at(99, 29).bg, term_index(0));
  EXPECT_EQ(term.at(9, 4).bg, term_index(0));
  EXPECT_EQ(term.at(90, 4).bg, term_index(0));
  EXPECT_EQ(term.at(89, 26).bg, term_index(4));
  // The first paint has to send the margins too, since nothing is known of what the terminal
  // showed before.
  EXPECT_EQ(term.cells_written(), 100 * 30);
}

TEST(TerminalPainterTest, OnlyChangedCellsAreRewritten) {
  host::TerminalPainter painter(80, 25, true);
  ModelTerminal term(80, 25);
  auto cells = blank_screen();
  term.write(painter.paint_text(cells, true));
  // The painter remembers what it last produced, so an unchanged screen costs no bytes at all, not
  // even a cursor move.
  EXPECT_EQ(painter.paint_text(cells, true), "");

  put_text(cells, 40, 12, "ab", 0x1E);
  // The bottom right cell is the delicate one, because a real terminal may wrap or scroll after it
  // is written.
  put_text(cells, 79, 24, "z", 0x4F);
  const std::string update = painter.paint_text(cells, true);
  const int before = term.cells_written();
  term.write(update);
  // Two cells for "ab" and one for "z"; the unchanged cells between them must not be sent.
  EXPECT_EQ(term.cells_written() - before, 3);
  EXPECT_EQ(term.row_text(12).substr(40, 2), "ab");
  EXPECT_EQ(term.row_text(24).substr(79), "z");
  const host::Rgb red = host::text_color(4);
  EXPECT_EQ(term.at(79, 24).bg, term_rgb(red.r, red.g, red.b));
  EXPECT_EQ(painter.paint_text(cells, true), "");

  // Contents unknown (another program drew over them): everything again.
  painter.invalidate();
  const int again = term.cells_written();
  term.write(painter.paint_text(cells, true));
  EXPECT_EQ(term.cells_written() - again, 80 * 25);
}

TEST(TerminalPainterTest, BlinkRewritesOnlyTheBlinkingCells) {
  host::TerminalPainter painter(80, 25, false);
  ModelTerminal term(80, 25);
  auto cells = blank_screen(0x17);
  put_text(cells, 10, 10, "Press a key", 0x8F);
  term.write(painter.paint_text(cells, true));
  const int before = term.cells_written();
  term.write(painter.paint_text(cells, false));
  // Eleven characters less two blanks. A blank shows only its background, so a change of its ink
  // alone must not cause a write.
  EXPECT_EQ(term.cells_written() - before, 9);  // the letters; the blanks look the same
  EXPECT_EQ(term.row_text(10).substr(10, 11), std::string(11, ' '));
  term.write(painter.paint_text(cells, true));
  EXPECT_EQ(term.row_text(10).substr(10, 11), "Press a key");
}

TEST(TerminalPainterTest, ResizeRepaintsTheWholeTerminal) {
  host::TerminalPainter painter(80, 25, false);
  auto cells = blank_screen();
  // The output is dropped, yet the painter now takes these cells as shown. Only the resize makes
  // it send them again.
  painter.paint_text(cells, true);
  painter.resize(120, 40);
  ModelTerminal term(120, 40);
  term.write(painter.paint_text(cells, true));
  EXPECT_EQ(term.cells_written(), 120 * 40);
  // (120 - 80) / 2 is 20 and (40 - 25) / 2 is 7. Text and margin are both black here, so it is the
  // count above that proves the full repaint.
  EXPECT_EQ(term.at(20, 7).bg, term_index(0));  // the text screen's corner
  EXPECT_EQ(term.at(20, 7).glyph, U' ');
}

TEST(TerminalPainterTest, SymbolsThatMayBeWideDoNotShiftTheRow) {
  host::TerminalPainter painter(80, 25, false);
  auto cells = blank_screen();
  // A hex escape runs on as long as hex digits follow. The 'x' ends \x03, but a letter from a to f
  // in its place would become part of the number.
  put_text(cells, 0, 0, "\x01\x02\x03x", 0x07);
  // The bytes themselves are searched, because the model gives each glyph one cell and could not
  // show a shift.
  const std::string out = painter.paint_text(cells, true);
  // After each symbol the cursor is placed again, so 'x' lands in column 4
  // whatever width the terminal gives the symbols.
  EXPECT_NE(out.find("\x1b[1;4Hx"), std::string::npos);
}

TEST(TerminalPicture, SizeKeepsTheProportions) {
  struct Case {
    int columns, rows, want_columns, want_rows;
  };
  // A cell holds two square pixels, one above the other. For 200x50 that is 100 pixel rows, and
  // 100 * 640 / 480 is 133.3, rounded down. For 1x1 the single column would allow less than one
  // row, so the size is held at 1.
  const Case cases[] = {
      {80, 25, 66, 25},                      // rows limit: 50 pixel rows, 66 columns
      {100, 30, 80, 30},  {80, 60, 80, 30},  // columns limit
      {200, 50, 133, 50}, {1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    const host::PictureSize s = host::picture_size(640, 480, c.columns, c.rows);
    EXPECT_EQ(s.columns, c.want_columns) << c.columns << "x" << c.rows;
    EXPECT_EQ(s.rows, c.want_rows) << c.columns << "x" << c.rows;
    EXPECT_LE(s.columns, c.columns);
    EXPECT_LE(s.rows, c.rows);
  }
}

TEST(TerminalPicture, EachPixelIsTheAverageOfWhatItCovers) {
  // 4x2 frame: left half black and white rows, right half red.
  host::Frame f;
  f.width = 4;
  f.height = 2;
  f.rgb = {0,   0,   0,   0,   0,   0,   255, 0, 0, 255, 0, 0,
           255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 0};
  // The size is given in pixels, not cells. Each result covers a 2x2 block: on the left (0 + 0 +
  // 255 + 255) / 4 is 127.5, which rounds up to 128.
  const auto px = host::reduce_frame(f, 2, 1);
  ASSERT_EQ(px.size(), 2u);
  EXPECT_EQ(px[0].r, 128);
  EXPECT_EQ(px[0].g, 128);
  EXPECT_EQ(px[0].b, 128);
  EXPECT_EQ(px[1].r, 255);
  EXPECT_EQ(px[1].g, 0);

  // Uneven spans: 640 into 66 columns still covers every column once.
  const auto full = host::reduce_frame(solid_frame(640, 480, {10, 20, 30}), 66, 50);
  ASSERT_EQ(full.size(), 66u * 50u);
  // 640 / 66 is about 9.7, so the spans cannot all be equally wide. A single-coloured frame must
  // still come out exact, which fails if a sum is divided by the wrong number of pixels.
  for (const host::Rgb& p : full) ASSERT_TRUE(p.r == 10 && p.g == 20 && p.b == 30);
}

TEST(TerminalPicture, EnlargingRepeatsPixelsInsteadOfLeavingGaps) {
  host::Frame f;
  f.width = 2;
  f.height = 1;
  f.rgb = {200, 0, 0, 0, 0, 200};
  const auto px = host::reduce_frame(f, 5, 3);
  ASSERT_EQ(px.size(), 15u);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      const host::Rgb p = px[static_cast<std::size_t>(y) * 5 + x];
      EXPECT_EQ(p.r + p.b, 200) << x << "," << y;  // never an empty, black span
      // x * 2 / 5 rounded down gives source columns 0, 0, 0, 1, 1. The sum above would also accept
      // a half-and-half mix; this check does not.
      EXPECT_EQ(p.r, x < 3 ? 200 : 0) << x << "," << y;
    }
}

TEST(TerminalPicture, HalfBlocksCarryTwoPixelRows) {
  host::TerminalPainter painter(100, 30, true);
  ModelTerminal term(100, 30);
  host::Frame f = solid_frame(640, 480, {0, 0, 255});
  // The top 8 frame rows (the first half-block pixel row) in white.
  std::fill(f.rgb.begin(), f.rgb.begin() + 640 * 8 * 3, uint8_t{255});
  term.write(painter.paint_frame(f));
  // 80x30 cells fill the picture, centred from column 10.
  EXPECT_EQ(term.at(10, 0).glyph, U'\u2580');
  EXPECT_EQ(term.at(10, 0).fg, term_rgb(255, 255, 255));
  EXPECT_EQ(term.at(10, 0).bg, term_rgb(0, 0, 255));
  EXPECT_EQ(term.at(89, 29).fg, term_rgb(0, 0, 255));
  EXPECT_EQ(term.at(9, 0).bg, term_rgb(0, 0, 0));
  EXPECT_EQ(term.at(90, 0).bg, term_rgb(0, 0, 0));

  // The picture grows: one more band, only its cells are written again.
  std::fill(f.rgb.end() - 640 * 16 * 3, f.rgb.end(), uint8_t{0});
  const int before = term.cells_written();
  term.write(painter.paint_frame(f));
  // The 16 blackened frame rows are two pixel rows, which is one row of 80 cells.
  EXPECT_EQ(term.cells_written() - before, 80);
  EXPECT_EQ(term.at(50, 29).bg, term_rgb(0, 0, 0));
}

TEST(TerminalPicture, Approximates256ColoursWithoutTruecolor) {
  host::TerminalPainter painter(80, 25, false);
  ModelTerminal term(80, 25);
  term.write(painter.paint_frame(solid_frame(640, 480, {255, 0, 0})));
  EXPECT_EQ(term.at(40, 12).fg, term_index(196));
  EXPECT_EQ(term.at(40, 12).bg, term_index(196));
}

TEST(TerminalMessage, TooSmallMessageFitsAndReads) {
  const std::string message =
      "TORBANIX needs a terminal of at least 80x25 characters; this one is 40x10. "
      "Please make it larger to continue.";
  host::TerminalPainter painter(40, 10, false);
  ModelTerminal term(40, 10);
  term.write(painter.paint_message(message));
  std::string shown;
  for (int r = 0; r < 10; ++r) {
    std::string line = term.row_text(r);
    const auto first = line.find_first_not_of(' ');
    // Rows above and below the message are blank and hold no part of it.
    if (first == std::string::npos) continue;
    line = line.substr(first, line.find_last_not_of(' ') - first + 1);
    EXPECT_LE(line.size(), 38u);
    // Joining the rows with one space gives back the message only if lines are broken at spaces,
    // with no word split or lost.
    if (!shown.empty()) shown += ' ';
    shown += line;
  }
  EXPECT_EQ(shown, message);

  // A terminal too small for the whole message shows what fits.
  host::TerminalPainter tiny(10, 2, false);
  ModelTerminal small(10, 2);
  small.write(tiny.paint_message(message));
  // All 20 cells are written, and put() would have failed on any text beyond them.
  EXPECT_EQ(small.cells_written(), 20);
}

// ---- 80x24 -------------------------------------------------------------------

TEST(TerminalText24Rows, DropsTheBlankTopOrBottomRow) {
  auto cells = blank_screen(0x1F);
  put_text(cells, 0, 1, "second row", 0x1F);
  put_text(cells, 0, 23, "next to last", 0x1F);
  // Rows 0 and 24 are both blank here, and the top one is preferred. The remaining rows move up by
  // one, so row 23 appears at 22.
  EXPECT_EQ(host::droppable_text_row(cells), 0);
  host::TerminalPainter painter(80, 24, false);
  ModelTerminal term(80, 24);
  term.write(painter.paint_text(cells, true));
  EXPECT_EQ(term.row_text(0).substr(0, 10), "second row");
  EXPECT_EQ(term.row_text(22).substr(0, 12), "next to last");

  // The top row in use, the bottom one blank: the bottom one goes.
  put_text(cells, 0, 0, "first row", 0x1F);
  EXPECT_EQ(host::droppable_text_row(cells), pc::kTextRows - 1);
  host::TerminalPainter painter2(80, 24, false);
  ModelTerminal term2(80, 24);
  term2.write(painter2.paint_text(cells, true));
  EXPECT_EQ(term2.row_text(0).substr(0, 9), "first row");
  // With the bottom row dropped nothing moves: row 23 stays at 23.
  EXPECT_EQ(term2.row_text(23).substr(0, 12), "next to last");

  // Both in use: nothing can go (the host asks for a larger terminal).
  put_text(cells, 70, 24, "last", 0x1F);
  EXPECT_EQ(host::droppable_text_row(cells), -1);
}

TEST(TerminalText24Rows, BlankMeansNoVisibleGlyphWhateverTheColour) {
  auto cells = blank_screen(0x40);  // red background, spaces
  // Codes 0x00 and 0xFF have empty glyphs in code page 437, so they count as blank just like a
  // space.
  cells[5] = {0x00, 0x4F};
  cells[6] = {0xFF, 0x4F};
  EXPECT_EQ(host::droppable_text_row(cells), 0);
  cells[7] = {'.', 0x4F};
  cells[static_cast<std::size_t>(24) * 80 + 3] = {0xDB, 0x07};  // a full block
  EXPECT_EQ(host::droppable_text_row(cells), -1);
}

// ---- 16 colours ------------------------------------------------------------------

TEST(TerminalColors16, PicturesUseOnlyTheSixteenStandardColours) {
  host::TerminalPainter painter(80, 25, host::ColorDepth::Ansi16);
  ModelTerminal term(80, 25);
  host::Frame f = solid_frame(640, 480, {250, 80, 90});  // near light red
  const std::string out = painter.paint_frame(f);
  // The model understands the extended colour codes, and 38;5;9 would give the same cell as the
  // bright code 91, so the bytes must be searched. This works because the terminal has only 25
  // rows: a cursor move to row 38 would contain "38;" as well.
  EXPECT_EQ(out.find("38;"), std::string::npos);
  EXPECT_EQ(out.find("48;"), std::string::npos);
  term.write(out);
  EXPECT_EQ(term.at(40, 12).fg, term_index(9));
  EXPECT_EQ(term.at(40, 12).bg, term_index(9));
  // The result is an ANSI index, not a VGA one: blue is 1 in VGA order and yellow 14.
  EXPECT_EQ(host::nearest_ansi_16({0, 0, 170}), 4);      // VGA blue is ANSI 4
  EXPECT_EQ(host::nearest_ansi_16({255, 255, 85}), 11);  // yellow, bright
}

TEST(TerminalColors16, EnvironmentDecidesTheDepth) {
  using host::ColorDepth;
  // The first value decides if it names truecolor; otherwise the terminal's name does. An empty or
  // unknown first value, such as "yes", counts the same as none.
  struct Case {
    const char* colorterm;
    const char* term;
    ColorDepth depth;
  } cases[] = {
      {"truecolor", "xterm", ColorDepth::TrueColor},
      {"24bit", nullptr, ColorDepth::TrueColor},
      {nullptr, "xterm-direct", ColorDepth::TrueColor},
      {nullptr, "tmux-256color", ColorDepth::Palette256},
      {"", "xterm-256color", ColorDepth::Palette256},
      {nullptr, "screen", ColorDepth::Ansi16},
      {nullptr, "linux", ColorDepth::Ansi16},
      {nullptr, nullptr, ColorDepth::Ansi16},
      {"yes", "xterm", ColorDepth::Ansi16},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host::colors_from_environment(c.colorterm, c.term), c.depth)
        << (c.colorterm ? c.colorterm : "(unset)") << " " << (c.term ? c.term : "(unset)");
}

// ---- text on graphics screens -----------------------------------------------------

TEST(TerminalTextOverlay, HalfBlockPictureShowsTheTextAsCharacters) {
  host::Frame f = noisy_frame();
  draw_glyphs(f, "Which color would you like the program to consider as blue?", 85, 300,
              {255, 255, 128}, {0, 0, 0});
  draw_glyphs(f, "(press 0, 1 or 2) ===>", 109, 320, {255, 255, 128}, {0, 0, 0});
  // The prompt has 22 characters of 8 pixels, so it ends at 109 + 176 = 285; one blank cell
  // further is 293. The digit has another ink, so the two pieces must be placed consistently
  // though their colours differ.
  draw_glyphs(f, "2", 293, 320, {255, 255, 255}, {0, 0, 0});
  // At 80x24 the picture is 64 columns wide, and the question's 472 pixels cover only 47 of them
  // although its 59 characters need 59 cells. At 120x40 the picture has 106 columns and the same
  // pixels cover 78. The text must stay whole in both cases.
  for (int rows : {24, 25, 40}) {
    const int columns = rows == 40 ? 120 : 80;
    host::TerminalPainter painter(columns, rows, true);
    ModelTerminal term(columns, rows);
    term.write(painter.paint_frame(f));
    std::string all;
    // The line break between rows keeps a match from spanning two of them.
    for (int r = 0; r < rows; ++r) all += term.row_text(r) + "\n";
    EXPECT_NE(all.find("Which color would you like the program to consider as blue?"),
              std::string::npos)
        << all;
    // The digit typed follows its prompt, one blank between.
    EXPECT_NE(all.find("(press 0, 1 or 2) ===> 2"), std::string::npos) << all;
    // In the prompt's colour, on black.
    for (int r = 0; r < rows; ++r) {
      const std::string line = term.row_text(r);
      const auto at = line.find("(press");
      // Rows without the prompt are passed over; that it appears at all is settled by the search
      // above.
      if (at == std::string::npos) continue;
      int column = 0;  // the cell of '(' (the line may hold wider characters before it)
      for (int c = 0; c < columns; ++c)
        if (term.at(c, r).glyph == U'(') {
          column = c;
          break;
        }
      EXPECT_EQ(term.at(column, r).fg, term_rgb(255, 255, 128));
      EXPECT_EQ(term.at(column, r).bg, term_rgb(0, 0, 0));
    }
  }
}

}  // namespace
