// The four 256-colour schemes: pixel rules and DAC palettes.
#pragma once

#include <cstdint>

// Quantized and greyscale.
void load_quantized_dac();
void load_grey_dac();
uint8_t grey_index(int16_t r, int16_t g, int16_t b);

// HSV.
void rgb_to_hsv(int16_t r, int16_t g, int16_t b, double* hue, double* saturation, double* value);
void hsv_to_rgb(double hue, double saturation, double value, int16_t* r, int16_t* g, int16_t* b);
uint8_t hsv_index(int16_t r, int16_t g, int16_t b);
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
void load_332_dac();
