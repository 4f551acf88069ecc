// The 837-colour master palette and the 256-level quantized index.
#include "fractal/palette.hpp"

#include <cstdint>

#include "app/state.hpp"

void fill_master_palette(MasterPalette& out) {
  // Five stretches of 255, 192, 63, 192 and 134 entries after the black entry
  // 0; the counters step after each entry is written.
  static constexpr int16_t kStretchLength[5] = {255, 192, 63, 192, 134};
  int16_t red = 0;
  int16_t green = 0;
  int16_t blue = 255;
  int16_t i = 0;

  out[static_cast<std::size_t>(i++)] = PaletteEntry{0, 0, 0};
  for (int16_t stretch = 0; stretch < 5; ++stretch) {
    for (int16_t n = 0; n < kStretchLength[stretch]; ++n) {
      out[static_cast<std::size_t>(i++)] = PaletteEntry{
          static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue)};
      switch (stretch) {
        case 0: green += 1; break;
        case 1: blue -= 1; break;
        case 2:
          red += 1;
          green -= 1;
          blue -= 1;
          break;
        case 3:
          red += 1;
          green -= 1;
          break;
        default:
          red -= 1;
          blue += 1;
          break;
      }
    }
  }
}

MasterPalette master_palette() {
  MasterPalette palette{};
  fill_master_palette(palette);
  return palette;
}

void build_master_palette() { fill_master_palette(app_state.palette); }

int16_t quantized_index_of(int16_t color_index) {
  // The product reaches 836 * 255 = 213180: held in 32 bits.
  return static_cast<int16_t>(static_cast<int32_t>(color_index) * 255 / 836);
}

int16_t quantized_index() { return quantized_index_of(app_state.color_index); }
