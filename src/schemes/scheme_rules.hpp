// The colouring schemes as one table: for each, its menu letter, the video
// mode its pictures use, the rule that turns a pixel into a palette index and
// the DAC palette that shows those indices. The program's pixel writer, its
// DAC loader and menu, render and the PNG parameters all read this table, so
// a new scheme is one entry here and its functions.
#pragma once

#include <cstdint>
#include <span>

#include "schemes/schemes.hpp"
#include "vocabulary/color_scheme.hpp"
#include "vocabulary/palette.hpp"

// What a scheme's pixel rule may look at.
struct SchemePixel {
  int32_t x;            // screen column
  int32_t y;            // screen row
  int16_t color_index;  // master-palette index, 0-836
  int16_t r, g, b;      // the colour of that entry
  // The dither's error rows ([channel][parity], width + 2 entries each) and
  // the picture's width; null rows: the program's own dither_rows.
  int16_t* const (*rows)[2] = nullptr;
  int32_t width = 0;
};

struct SchemeRule {
  ColorScheme scheme;
  char letter;          // the menu's key and --scheme's value
  const char* summary;  // for --help
  uint16_t vbe_mode;    // the mode its pictures are drawn in
  // The palette index of a pixel; null for true colour, stored as its
  // red, green and blue bytes.
  uint8_t (*pixel_index)(const SchemePixel& pixel);
  // Its DAC palette, and how many entries of it the loader programs; null
  // for true colour.
  void (*dac_table)(const MasterPalette& palette, DacTable& out);
  int16_t dac_entries;
};

// Every scheme, in ColorScheme order.
std::span<const SchemeRule> scheme_rules();
// The rule of a scheme number or of a letter (either case); null for none.
const SchemeRule* scheme_rule(int16_t scheme);
const SchemeRule* scheme_rule_for_letter(char letter);

// Programs entries 0 ... count - 1 of the DAC from the table.
void load_dac_table(const DacTable& table, int16_t count);
// Programs a scheme's DAC palette (made from `palette`); nothing for true
// colour.
void load_scheme_dac(const SchemeRule& rule, const MasterPalette& palette);
