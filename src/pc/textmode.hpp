// The 80x25 colour text screen (mode 3): cells of character and attribute in
// memory at B800:0000 (two bytes a cell, character first), and the cursor.
#pragma once

#include <cstdint>

#include "pc/memory.hpp"

namespace pc {

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;

struct TextCell {
  uint8_t character = 0x20;
  uint8_t attribute = 0x07;  // bits 0-3 foreground, 4-6 background, 7 blink
};

// A view of the text cells in memory plus the cursor state of the BIOS.
// Columns and rows here are 0-based.
class TextMode {
 public:
  explicit TextMode(Memory& memory) : memory_(&memory) {}

  TextCell cell(int column, int row) const;        // outside the screen: a blank cell
  void set_cell(int column, int row, TextCell c);  // outside the screen: ignored
  void clear(uint8_t attribute = 0x07);

  int cursor_column() const { return cursor_column_; }
  int cursor_row() const { return cursor_row_; }
  void set_cursor(int column, int row);  // clamped to the screen
  bool cursor_visible() const { return cursor_visible_; }
  uint16_t cursor_shape() const { return cursor_shape_; }
  void set_cursor_shape(uint16_t shape);  // CH bit 5 set = hidden

 private:
  Memory* memory_;
  int cursor_column_ = 0;
  int cursor_row_ = 0;
  uint16_t cursor_shape_ = 0x0607;
  bool cursor_visible_ = true;
};

}  // namespace pc
