// What the terminal host draws: the text screen as characters in ANSI
// colours, a graphics frame as Unicode half blocks, and the request for a
// larger terminal. Everything here builds strings of escape sequences and is
// free of terminal I/O, so it can be checked byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/common/frame.hpp"
#include "host/terminal/capabilities.hpp"
#include "pc/textmode.hpp"

namespace host {

// A colour as the terminal is asked for it: a palette index 0-255 (0-15 the
// standard ANSI colours), a 24-bit colour, or the terminal's own default.
using TermColor = uint32_t;
inline constexpr TermColor kTermRgbFlag = 1u << 24;
inline constexpr TermColor kTermDefault = 1u << 25;
constexpr TermColor term_rgb(uint8_t r, uint8_t g, uint8_t b) {
  return kTermRgbFlag | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}
constexpr TermColor term_index(uint8_t index) { return index; }

// The nearest entry of the 256-colour palette's 6x6x6 cube and grey ramp
// (entries 16-255).
uint8_t nearest_palette_256(Rgb c);

// The ANSI index (0-15) showing text colour `vga_index` (0-15): the two
// orders differ (VGA 1 is blue, ANSI 1 is red).
uint8_t ansi_index_of_text_color(int vga_index);

// The nearest of the 16 standard colours (as the text screen shows them), as
// an ANSI index 0-15.
uint8_t nearest_ansi_16(Rgb c);

// 24-bit colour is used when COLORTERM says the terminal has it.
bool terminal_has_truecolor(const char* colorterm);

// One character cell as it was or will be shown.
struct CellLook {
  char32_t glyph = 0;  // 0: unknown (never matches, so the cell is written)
  TermColor fg = kTermDefault;
  TermColor bg = kTermDefault;
  friend bool operator==(const CellLook&, const CellLook&) = default;
};

// The 80x25 text cells (row after row) as looks: code page 437 through
// Unicode, the attribute's colours, and blinking characters shown as blanks
// while the blink phase hides them.
std::vector<CellLook> text_looks(const std::vector<pc::TextCell>& cells, bool blink_visible,
                                 ColorDepth depth);
std::vector<CellLook> text_looks(const std::vector<pc::TextCell>& cells, bool blink_visible,
                                 bool truecolor);

// A 24-row terminal shows the 25-row text screen without a row that is blank
// at that moment: the top one (0) where it is blank, else the bottom one
// (24); -1 when neither is.
int droppable_text_row(const std::vector<pc::TextCell>& cells);

// The size of the picture in character cells for a terminal of
// `columns` x `rows`: as large as fits, keeping the frame's proportions with
// two square pixels a cell.
struct PictureSize {
  int columns = 0;
  int rows = 0;
};
PictureSize picture_size(int frame_width, int frame_height, int columns, int rows);

// The frame reduced to `width` x `height` pixels, each the average of the
// frame pixels it covers (row after row).
std::vector<Rgb> reduce_frame(const Frame& frame, int width, int height);

// The reduced picture (2 * rows pixel rows) as half-block cells: the upper
// half in the foreground colour, the lower half in the background colour.
std::vector<CellLook> picture_looks(const std::vector<Rgb>& pixels, int columns, int rows,
                                    ColorDepth depth);
std::vector<CellLook> picture_looks(const std::vector<Rgb>& pixels, int columns, int rows,
                                    bool truecolor);

// The whole terminal, `columns` x `rows` cells, and what it shows.
class TerminalPainter {
 public:
  TerminalPainter(int columns, int rows, ColorDepth depth);
  TerminalPainter(int columns, int rows, bool truecolor)
      : TerminalPainter(columns, rows, truecolor ? ColorDepth::TrueColor : ColorDepth::Palette256) {
  }

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  bool truecolor() const { return depth_ == ColorDepth::TrueColor; }
  ColorDepth depth() const { return depth_; }
  // The terminal changed size or its contents are unknown: the next paint
  // writes every cell.
  void resize(int columns, int rows);
  void invalidate();

  // The escape sequences that change the terminal from what it shows into
  // the given picture; empty when nothing changed. Whatever lies outside the
  // centred 80x25 text screen or picture is black. On a 24-row terminal the
  // text screen goes without its droppable row (droppable_text_row). The
  // text a graphics frame holds (text_overlay) is shown as characters in its
  // colours, over its background, at the cells where it lies.
  std::string paint_text(const std::vector<pc::TextCell>& cells, bool blink_visible);
  std::string paint_frame(const Frame& frame);
  std::string paint_message(const std::string& message);

  // Lower level: `looks` is a `width` x `height` block placed at (left, top).
  std::string paint_block(const std::vector<CellLook>& looks, int width, int height, int left,
                          int top, TermColor margin);

 private:
  int columns_;
  int rows_;
  ColorDepth depth_;
  std::vector<CellLook> shadow_;  // what the terminal shows now
};

}  // namespace host
