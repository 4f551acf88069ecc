// Scheme d: hue, saturation and value mapped onto 63 hues at four
// saturation/value combinations plus four greys.
#include <cmath>
#include <cstdint>

#include "schemes/scheme_rules.hpp"
#include "schemes/schemes.hpp"
#include "video/display.hpp"

// Turns colours into palette indices and builds the palette those indices refer to. hsv_index
// takes 0-255 components through rgb_to_hsv and packs the result: the low six bits hold the hue,
// 64 is added for strong saturation and 128 for high value. hsv_dac_table fills the same layout
// through hsv_to_rgb, with components of 0-63, and load_hsv_dac passes it on. The two sides must
// agree on the layout, including the multiples of 64, which are the greys.
void rgb_to_hsv(int16_t r, int16_t g, int16_t b, double* hue, double* saturation, double* value) {
  const double red = r / 255.0;
  const double green = g / 255.0;
  const double blue = b / 255.0;
  double max = red, min = red;
  if (green > max) max = green;
  if (blue > max) max = blue;
  if (green < min) min = green;
  if (blue < min) min = blue;

  // Black would divide by zero. Equal components also end here, so span below is never zero.
  const double s = max != 0.0 ? (max - min) / max : 0.0;
  if (s == 0.0) {
    *hue = 0.0;
    *saturation = 0.0;
    *value = max;
    return;
  }
  const double span = max - min;
  const double rc = (max - red) / span;
  const double gc = (max - green) / span;
  const double bc = (max - blue) / span;
  // Every test that holds replaces h; a pure red therefore gives 6 (hue 360).
  double h = 0.0;
  // The hue counts in sixths of a circle: for 255, 128, 0, gc is about 0.498, so h is 0.502 and
  // the hue about 30 degrees.
  if (max == red) h = min == green ? 5.0 + bc : 1.0 - gc;
  if (max == green) h = min == blue ? 1.0 + rc : 3.0 - bc;
  if (max == blue) h = min == red ? 3.0 + gc : 5.0 - rc;

  *hue = h * 60.0;
  *saturation = s;
  *value = max;
}

void hsv_to_rgb(double hue, double saturation, double value, int16_t* r, int16_t* g, int16_t* b) {
  // 360 is the same hue as 0, but would give sector 6 and so black.
  if (hue == 360.0) hue = 0.0;
  const double t = hue / 60.0;
  const double sector = std::floor(t);
  const double f = t - sector;
  const double v = value;
  const double p = (1.0 - saturation) * v;
  const double q = (1.0 - saturation * f) * v;
  const double u = (1.0 - (1.0 - f) * saturation) * v;

  double red = 0.0, green = 0.0, blue = 0.0;  // a hue outside 0-360 gives black
  // Range-checked before the conversion, so no hue (not even NaN) reaches an
  // out-of-range integer conversion.
  if (sector >= 0.0 && sector <= 5.0) {
    switch (static_cast<int>(sector)) {
      case 0:
        red = v;
        green = u;
        blue = p;
        break;
      case 1:
        red = q;
        green = v;
        blue = p;
        break;
      case 2:
        red = p;
        green = v;
        blue = u;
        break;
      case 3:
        red = p;
        green = q;
        blue = v;
        break;
      case 4:
        red = u;
        green = p;
        blue = v;
        break;
      // Only sector 5 gets here, given the range check above.
      default:
        red = v;
        green = p;
        blue = q;
        break;
    }
  }
  *r = static_cast<int16_t>(red * 63.0);
  *g = static_cast<int16_t>(green * 63.0);
  *b = static_cast<int16_t>(blue * 63.0);
}

// Exact black and white skip the conversion. As an example, pure green has hue 120, level 21, and
// with both additions index 213.
uint8_t hsv_index(int16_t r, int16_t g, int16_t b) {
  if (r == 0 && g == 0 && b == 0) return 0;
  if (r == 255 && g == 255 && b == 255) return 64;

  double hue = 0.0, s = 0.0, v = 0.0;
  rgb_to_hsv(r, g, b, &hue, &s, &v);
  if (s >= 0.2) {
    auto level = static_cast<int16_t>(64.0 * hue / 360.0);
    // Level 0 would land on a grey entry, so the lowest hues share level 1; hue 360 gives 64 and
    // is held at 63.
    if (level == 0) level = 1;
    if (level > 63) level = 63;
    // Both tests are strict. The largest sum is 63 + 128 + 64 = 255, which still fits the index.
    if (v > 0.5) level = static_cast<int16_t>(level + 128);
    if (s > 0.5) level = static_cast<int16_t>(level + 64);
    return static_cast<uint8_t>(level);
  }
  // Near-grey: the four greys, chosen by value.
  if (v < 0.25) return 0;
  // The indices do not rise with brightness: from dark to light the greys are 0, 128, 192 and 64.
  if (v > 0.8) return 64;
  if (v > 0.5) return 192;
  return 128;
}

namespace {

void put_entry(DacTable& out, int16_t i, int16_t r, int16_t g, int16_t b) {
  out[static_cast<std::size_t>(i)] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                      static_cast<uint8_t>(b)};
}

}  // namespace

void hsv_dac_table(DacTable& out) {
  out = {};
  put_entry(out, 0, 0, 0, 0);
  put_entry(out, 64, 63, 63, 63);
  put_entry(out, 128, 31, 31, 31);
  put_entry(out, 192, 48, 48, 48);
  // Starts at 1 to leave the four greys alone. Hues are 5.625 degrees apart and end at 354.375.
  for (int16_t n = 1; n <= 63; ++n) {
    const double hue = n * 360.0 / 64.0;
    int16_t red = 0, green = 0, blue = 0;
    // Value 0.5 gives a largest component of 31, since 31.5 is truncated.
    hsv_to_rgb(hue, 0.5, 0.5, &red, &green, &blue);
    put_entry(out, n, red, green, blue);
    hsv_to_rgb(hue, 1.0, 0.5, &red, &green, &blue);
    put_entry(out, static_cast<int16_t>(n + 64), red, green, blue);
    hsv_to_rgb(hue, 0.5, 1.0, &red, &green, &blue);
    put_entry(out, static_cast<int16_t>(n + 128), red, green, blue);
    hsv_to_rgb(hue, 1.0, 1.0, &red, &green, &blue);
    put_entry(out, static_cast<int16_t>(n + 192), red, green, blue);
  }
}

void load_hsv_dac() {
  DacTable table;
  hsv_dac_table(table);
  load_dac_table(table, 256);
}
