/*
 * Keeps the text screen directly in emulated memory, so what the program pokes at B800h and what
 * is set through these methods are the same cells. Reads and writes check the position first, then
 * turn it into an address; the cursor is held apart from memory.
 */
#include "pc/textmode.hpp"

#include <algorithm>

namespace pc {

namespace {

constexpr uint32_t kTextBase = static_cast<uint32_t>(kTextSegment) << 4;

bool on_screen(int column, int row) {
  return column >= 0 && column < kTextColumns && row >= 0 && row < kTextRows;
}

uint32_t cell_address(int column, int row) {
  // The last cell, column 79 of row 24, is 3998 bytes in, at B8F9Eh.
  return kTextBase + static_cast<uint32_t>(row * kTextColumns + column) * 2;
}

}  // namespace

TextCell TextMode::cell(int column, int row) const {
  if (!on_screen(column, row)) return TextCell{};
  const uint32_t a = cell_address(column, row);
  return TextCell{memory_->read8(a), memory_->read8(a + 1)};
}

void TextMode::set_cell(int column, int row, TextCell c) {
  if (!on_screen(column, row)) return;
  const uint32_t a = cell_address(column, row);
  memory_->write8(a, c.character);
  memory_->write8(a + 1, c.attribute);
}

void TextMode::clear(uint8_t attribute) {
  for (int row = 0; row < kTextRows; ++row)
    for (int column = 0; column < kTextColumns; ++column)
      set_cell(column, row, TextCell{0x20, attribute});
}

void TextMode::set_cursor(int column, int row) {
  cursor_column_ = std::clamp(column, 0, kTextColumns - 1);
  cursor_row_ = std::clamp(row, 0, kTextRows - 1);
}

void TextMode::set_cursor_shape(uint16_t shape) {
  cursor_shape_ = shape;
  // CH is the high byte, so its bit 5 is 2000h here: 2607h hides the cursor, 0607h shows it.
  cursor_visible_ = (shape & 0x2000) == 0;
}

}  // namespace pc
