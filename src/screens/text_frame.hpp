// Frame lines of the text screens: a blank, a left character, a run of one
// fill character, a right character and a blank, all in code page 437.
#pragma once

#include <cstdint>
#include <cstring>

#include "app/console.hpp"

// Code-page-437 box characters of the frames.
inline constexpr char kBoxTopLeft = '\xC9';
inline constexpr char kBoxTopRight = '\xBB';
inline constexpr char kBoxBottomLeft = '\xC8';
inline constexpr char kBoxBottomRight = '\xBC';
inline constexpr char kBoxDoubleHorizontal = '\xCD';
inline constexpr char kBoxDoubleVertical = '\xBA';
inline constexpr char kBoxSingleHorizontal = '\xC4';
inline constexpr char kBoxJunctionLeft = '\xC7';   // double vertical, single to the right
inline constexpr char kBoxJunctionRight = '\xB6';  // double vertical, single to the left

// A fixed text of a screen and where it stands.
struct TextLine {
  int16_t row;
  int16_t column;
  const char* text;
};

inline void print_text_line(const TextLine& line) {
  console_goto(line.column, line.row);
  console_print("%s", line.text);
}

// Prints " <left><fill x count><right> " at (column, row); `count` at most 76.
inline void print_frame_line(int16_t column, int16_t row, char left, char fill, int count,
                             char right) {
  char line[81];  // 4 + 76 characters and the terminating zero
  if (count < 0) count = 0;
  if (count > 76) count = 76;
  line[0] = ' ';
  line[1] = left;
  std::memset(line + 2, fill, static_cast<std::size_t>(count));
  line[2 + count] = right;
  line[3 + count] = ' ';
  line[4 + count] = '\0';
  console_goto(column, row);
  console_print("%s", line);
}

// The 78-cell top edge of the form and the menu: 35 double lines, the emblem
// in columns 39-41 (printed from column 2), 36 more double lines.
inline void print_emblem_top_edge(int16_t row) {
  char line[80];
  int n = 0;
  line[n++] = ' ';
  line[n++] = kBoxTopLeft;
  for (int i = 0; i < 35; ++i) line[n++] = kBoxDoubleHorizontal;
  line[n++] = '\xB5';
  line[n++] = '\x9D';
  line[n++] = '\xC6';
  for (int i = 0; i < 36; ++i) line[n++] = kBoxDoubleHorizontal;
  line[n++] = kBoxTopRight;
  line[n++] = ' ';
  line[n] = '\0';
  console_goto(2, row);
  console_print("%s", line);
}
