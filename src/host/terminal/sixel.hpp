// Pictures in the sixel format: one image per band of character rows, drawn
// at the cursor. Written here rather than with libsixel: for bands of a
// fractal picture (a few hundred colours each) libsixel's encoder measured
// about fifty times slower than this one, which only walks the columns each
// colour actually uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/common/frame.hpp"

namespace host {

// At most this many colour registers are used (and asked for) per image.
inline constexpr int kSixelColors = 256;

// An image as palette indices: exact when it has no more than kSixelColors
// colours (every text screen and every 256-colour picture), else the
// palette of a median cut of the image's own colours.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> index;  // width * height, rows from the top
  std::vector<Rgb> palette;
};
IndexedImage index_colors(const Rgb* pixels, int width, int height);

// The DCS string of one image. Unset pixels stay transparent, so a band
// whose last sixel row reaches past its height leaves what is below alone.
std::string encode_sixel(const IndexedImage& image);

}  // namespace host
