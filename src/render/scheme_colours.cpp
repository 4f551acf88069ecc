// A picture's colours under each scheme, without a machine.
#include "render/scheme_colours.hpp"

#include <cstddef>

#include "fractal/palette.hpp"
#include "schemes/schemes.hpp"

DacBytes scheme_dac(int16_t scheme, const MasterPalette& palette) {
  DacTable table{};
  switch (scheme) {
    case SCHEME_QUANTIZED: quantized_dac_table(palette, table); break;
    case SCHEME_GREY: grey_dac_table(table); break;
    case SCHEME_DITHER: dac_332_table(table); break;
    case SCHEME_HSV: hsv_dac_table(table); break;
    default: break;
  }
  DacBytes dac{};
  for (std::size_t i = 0; i < dac.size(); ++i)
    for (std::size_t c = 0; c < 3; ++c) dac[i][c] = static_cast<uint8_t>(table[i][c] * 4);
  return dac;
}

SchemeColours::SchemeColours(int16_t scheme, int32_t width) : scheme_(scheme), width_(width) {
  fill_master_palette(palette_);
  if (scheme_ != SCHEME_TRUECOLOR) dac_ = scheme_dac(scheme_, palette_);
  if (scheme_ == SCHEME_DITHER) {
    // Error rows as wide as the picture plus the two guard entries, cleared
    // as set_display_mode clears them before a dithered picture.
    for (int c = 0; c < 3; ++c) {
      for (int parity = 0; parity < 2; ++parity) {
        auto& row = error_rows_[static_cast<std::size_t>(c)][static_cast<std::size_t>(parity)];
        row.assign(static_cast<std::size_t>(width) + 2, 0);
        rows_[c][parity] = row.data();
      }
    }
  }
}

void SchemeColours::colour_row(int32_t y, const int16_t* indices, uint8_t* rgb) {
  for (int32_t k = 0; k < width_; ++k) {
    const int16_t index = indices[k];
    const PaletteEntry& entry = palette_[static_cast<std::size_t>(index)];
    uint8_t* out = rgb + static_cast<std::size_t>(k) * 3;
    if (scheme_ == SCHEME_TRUECOLOR) {
      out[0] = entry.red;
      out[1] = entry.green;
      out[2] = entry.blue;
      continue;
    }
    uint8_t value = 0;
    switch (scheme_) {
      case SCHEME_QUANTIZED: value = static_cast<uint8_t>(quantized_index_of(index)); break;
      case SCHEME_GREY: value = grey_index(entry.red, entry.green, entry.blue); break;
      case SCHEME_DITHER:
        value = dither_332_rows(k, y, entry.red, entry.green, entry.blue, rows_, width_);
        break;
      default: value = hsv_index(entry.red, entry.green, entry.blue); break;
    }
    const auto& shown = dac_[value];
    out[0] = shown[0];
    out[1] = shown[1];
    out[2] = shown[2];
  }
}

IndexColours index_colours(int16_t scheme) {
  // One row holding every index once; the dither sees each pixel outside
  // its (empty) picture, so quantises it from its colour alone.
  std::array<int16_t, kPaletteSize> all{};
  for (int i = 0; i < kPaletteSize; ++i) all[static_cast<std::size_t>(i)] = static_cast<int16_t>(i);
  IndexColours out{};
  if (scheme == SCHEME_DITHER) {
    MasterPalette palette{};
    fill_master_palette(palette);
    const DacBytes dac = scheme_dac(scheme, palette);
    int16_t* no_rows[3][2] = {};
    for (std::size_t i = 0; i < all.size(); ++i) {
      const PaletteEntry& e = palette[i];
      out[i] = dac[dither_332_rows(-1, 0, e.red, e.green, e.blue, no_rows, 0)];
    }
    return out;
  }
  SchemeColours colours(scheme, kPaletteSize);
  colours.colour_row(0, all.data(), &out[0][0]);
  return out;
}
