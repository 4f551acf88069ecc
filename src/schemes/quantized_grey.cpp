// Scheme a (256 samples of the master palette) and scheme b (192 greys).
#include <cstdint>

#include "app/state.hpp"
#include "schemes/schemes.hpp"
#include "video/display.hpp"

void load_quantized_dac() {
  for (int16_t i = 0; i <= 255; ++i) {
    const auto j = static_cast<int16_t>((static_cast<int32_t>(i) * 836) / 255);
    const PaletteEntry& c = app_state.palette[static_cast<std::size_t>(j)];
    set_dac_entry(i, static_cast<int16_t>(c.red >> 2), static_cast<int16_t>(c.green >> 2),
                  static_cast<int16_t>(c.blue >> 2));
  }
}

void load_grey_dac() {
  // Each grey level is followed by two faint tints of it.
  for (int16_t k = 0; k <= 62; ++k) {
    const auto k1 = static_cast<int16_t>(k + 1);
    set_dac_entry(static_cast<int16_t>(3 * k), k, k, k);
    set_dac_entry(static_cast<int16_t>(3 * k + 1), k, k, k1);
    set_dac_entry(static_cast<int16_t>(3 * k + 2), k1, k, k1);
  }
  for (int16_t i = 189; i <= 191; ++i) set_dac_entry(i, 63, 63, 63);
}

uint8_t grey_index(int16_t r, int16_t g, int16_t b) {
  // Luminance with each weighted term truncated on its own, in 16 bits.
  const auto red = static_cast<int16_t>(static_cast<int16_t>(r * 30) / 100);
  const auto green = static_cast<int16_t>(static_cast<int16_t>(g * 59) / 100);
  const auto blue = static_cast<int16_t>(static_cast<int16_t>(b * 11) / 100);
  const auto luminance = static_cast<int16_t>(red + green + blue);
  return static_cast<uint8_t>(static_cast<int16_t>(3 * luminance) >> 2);
}
