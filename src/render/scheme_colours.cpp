#include "render/scheme_colours.hpp"

#include "fractal/palette.hpp"
#include "schemes/scheme_rules.hpp"

SchemeColours::SchemeColours(int16_t scheme, int32_t width)
    : rule_(scheme_rule(scheme)), width_(width), palette_(master_palette()) {
  if (rule_ == nullptr) rule_ = scheme_rule(SCHEME_TRUECOLOR);
  if (rule_->dac_table != nullptr) {
    // The pure table the scheme's loader programs: no machine is needed, so
    // a caller's machine stays as it was.
    DacTable table{};
    rule_->dac_table(palette_, table);
    for (std::size_t i = 0; i < dac_.size(); ++i)
      for (std::size_t c = 0; c < 3; ++c) dac_[i][c] = static_cast<uint8_t>(table[i][c] * 4);
  }
  if (rule_->scheme == SCHEME_DITHER) {
    // Error rows as wide as the picture plus the two guard entries, cleared
    // as set_display_mode clears them before a dithered picture.
    for (int c = 0; c < 3; ++c) {
      for (int parity = 0; parity < 2; ++parity) {
        auto& row = error_rows_[static_cast<size_t>(c)][static_cast<size_t>(parity)];
        row.assign(static_cast<size_t>(width) + 2, 0);
        rows_[c][parity] = row.data();
      }
    }
  }
}

void SchemeColours::colour_row(int32_t y, const int16_t* indices, uint8_t* rgb) {
  for (int32_t k = 0; k < width_; ++k) {
    const int16_t index = indices[k];
    const PaletteEntry& entry = palette_[static_cast<size_t>(index)];
    uint8_t* out = rgb + static_cast<size_t>(k) * 3;
    if (rule_->pixel_index == nullptr) {
      out[0] = entry.red;
      out[1] = entry.green;
      out[2] = entry.blue;
      continue;
    }
    const uint8_t value = rule_->pixel_index(
        SchemePixel{k, y, index, entry.red, entry.green, entry.blue, rows_, width_});
    const auto& shown = dac_[value];
    out[0] = shown[0];
    out[1] = shown[1];
    out[2] = shown[2];
  }
}

std::array<uint8_t, 3> SchemeColours::colour_alone(int16_t index) const {
  const PaletteEntry& entry = palette_[static_cast<size_t>(index)];
  if (rule_->pixel_index == nullptr) return {entry.red, entry.green, entry.blue};
  // Column -1 lies outside every picture: no error row is touched.
  const uint8_t value = rule_->pixel_index(
      SchemePixel{-1, 0, index, entry.red, entry.green, entry.blue, rows_, width_});
  return dac_[value];
}
