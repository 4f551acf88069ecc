// The four 256-colour schemes: pixel rules and DAC palettes.
#pragma once

#include <array>
#include <cstdint>

#include "vocabulary/palette.hpp"

// A scheme's DAC palette as a pure table of 6-bit red, green, blue values:
// what the scheme's loader programs into the DAC, entry by entry (entries a
// scheme leaves alone stay 0 here). The render command reads the tables; the
// loaders write them.
using DacTable = std::array<std::array<uint8_t, 3>, 256>;

// Quantized and greyscale.
void quantized_dac_table(const MasterPalette& palette, DacTable& out);
void grey_dac_table(DacTable& out);
inline constexpr int kGreyDacEntries = 192;  // 63 levels of three, and white
void load_quantized_dac();
void load_grey_dac();
uint8_t grey_index(int16_t r, int16_t g, int16_t b);

// HSV.
void rgb_to_hsv(int16_t r, int16_t g, int16_t b, double* hue, double* saturation, double* value);
void hsv_to_rgb(double hue, double saturation, double value, int16_t* r, int16_t* g, int16_t* b);
uint8_t hsv_index(int16_t r, int16_t g, int16_t b);
void hsv_dac_table(DacTable& out);
void load_hsv_dac();

// Dithered 3-3-2.
inline constexpr int kDitherRowEntries = 802;
struct DitherRows {
  // [channel][parity][entry]; channels in the order blue, green, red.
  int16_t rows[3][2][kDitherRowEntries];
};
inline constexpr int kDitherBlue = 0, kDitherGreen = 1, kDitherRed = 2;
extern DitherRows dither_rows;
uint8_t dither_332(int16_t x, int16_t y, int16_t r, int16_t g, int16_t b);
void dac_332_table(DacTable& out);
void load_332_dac();
// Sets entries 0 to x_res + 1 of all six rows of dither_rows to 0 (as many as
// the rows hold); set_display_mode calls it before a dithered picture.
void clear_dither_rows(int16_t x_res);
// The pixel rule on caller-owned error rows, for pictures of any width:
// rows[channel][parity] (channels as above) each hold width + 2 accumulators,
// entry k belonging to column k - 1. dither_332 is this rule on dither_rows
// with width x_res. A column outside 0 ... width - 1 is quantised from its
// colour alone and touches no accumulator.
uint8_t dither_332_rows(int32_t x, int32_t y, int16_t r, int16_t g, int16_t b,
                        int16_t* const rows[3][2], int32_t width);
