// Scheme a (256 samples of the master palette) and scheme b (192 greys).
#include <cstdint>

#include "app/state.hpp"
#include "schemes/scheme_rules.hpp"
#include "schemes/schemes.hpp"
#include "video/display.hpp"

namespace {

// Builds two palettes of 6-bit components and loads them: one samples the master palette, the
// other is a ramp of greys. grey_index gives the matching index for the ramp, so its scaling and
// the layout made by grey_dac_table must change together.
void put_entry(DacTable& out, int16_t i, int16_t r, int16_t g, int16_t b) {
  out[static_cast<std::size_t>(i)] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                      static_cast<uint8_t>(b)};
}

}  // namespace

void quantized_dac_table(const MasterPalette& palette, DacTable& out) {
  out = {};
  for (int16_t i = 0; i <= 255; ++i) {
    // Spreads 256 samples over entries 0 to 836: i = 1 takes entry 3, i = 128 entry 419. The
    // product reaches 213180, so it needs 32 bits.
    const auto j = static_cast<int16_t>((static_cast<int32_t>(i) * 836) / 255);
    const PaletteEntry& c = palette[static_cast<std::size_t>(j)];
    // Dropping two bits turns 0-255 into the 0-63 of the table.
    put_entry(out, i, static_cast<int16_t>(c.red >> 2), static_cast<int16_t>(c.green >> 2),
              static_cast<int16_t>(c.blue >> 2));
  }
}

void grey_dac_table(DacTable& out) {
  out = {};
  // Each grey level is followed by two faint tints of it.
  for (int16_t k = 0; k <= 62; ++k) {
    const auto k1 = static_cast<int16_t>(k + 1);
    put_entry(out, static_cast<int16_t>(3 * k), k, k, k);
    put_entry(out, static_cast<int16_t>(3 * k + 1), k, k, k1);
    put_entry(out, static_cast<int16_t>(3 * k + 2), k1, k, k1);
  }
  // The loop ends at index 188; these three complete the 192 entries with full white.
  for (int16_t i = 189; i <= 191; ++i) put_entry(out, i, 63, 63, 63);
}

void load_quantized_dac() {
  DacTable table;
  quantized_dac_table(app_state.palette, table);
  load_dac_table(table, 256);
}

void load_grey_dac() {
  DacTable table;
  grey_dac_table(table);
  load_dac_table(table, kGreyDacEntries);
}

uint8_t grey_index(int16_t r, int16_t g, int16_t b) {
  // Luminance with each weighted term truncated on its own, in 16 bits.
  const auto red = static_cast<int16_t>(static_cast<int16_t>(r * 30) / 100);
  const auto green = static_cast<int16_t>(static_cast<int16_t>(g * 59) / 100);
  const auto blue = static_cast<int16_t>(static_cast<int16_t>(b * 11) / 100);
  const auto luminance = static_cast<int16_t>(red + green + blue);
  // Three quarters of the luminance: 100 gives index 75, which is grey level 25. White sums to 76
  // + 150 + 28 = 254 and gives 190, within the ramp.
  return static_cast<uint8_t>(static_cast<int16_t>(3 * luminance) >> 2);
}
