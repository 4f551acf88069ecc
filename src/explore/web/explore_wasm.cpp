// The web explorer's exact arithmetic, for the page's script
// (host/web/page/explore.js): the view drawn with square pixels and kept
// inside the limits, the set-up of a picture as the kernels take it, and the
// colours of each scheme as `render` gives them. The rows themselves come
// from the page's workers (web_rows/row_worker.cpp).
#include <emscripten/emscripten.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include "explore/view.hpp"
#include "fractal/kernel.hpp"
#include "render/scheme_colours.hpp"

namespace {

// The numbers passed to and from the script:
//   [0..3]  the view: centre x, y, span x, y (read, and written back by keep_inside)
//   [4..7]  the corners as drawn: xmin, xmax, ymin, ymax
//   [8..14] the picture's set-up: x_lo, y_lo, dx, dy, half_h, p, iterations
std::array<double, 16> numbers{};
std::string text;

explore::View view_in_numbers() {
  explore::View v;
  v.cx = numbers[0];
  v.cy = numbers[1];
  v.span_x = numbers[2];
  v.span_y = numbers[3];
  return v;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE double* explore_numbers() { return numbers.data(); }

// Keeps the view in numbers[0..3] inside the limits for a width x height
// picture; the limit that held it (explore::Limit).
EMSCRIPTEN_KEEPALIVE int explore_keep_inside(int width, int height) {
  explore::View v = view_in_numbers();
  const explore::Limit limit = explore::keep_inside(&v, width, height);
  numbers[0] = v.cx;
  numbers[1] = v.cy;
  numbers[2] = v.span_x;
  numbers[3] = v.span_y;
  return static_cast<int>(limit);
}

EMSCRIPTEN_KEEPALIVE const char* explore_limit_text(int limit) {
  text = explore::limit_text(static_cast<explore::Limit>(limit));
  return text.c_str();
}

// The corners of numbers[0..3] drawn at width x height, and the picture's
// set-up for steps h, p and the iteration limit.
EMSCRIPTEN_KEEPALIVE void explore_drawn(int width, int height, double h, double p, int iterations) {
  explore::View v = view_in_numbers();
  v.h = h;
  v.p = p;
  v.iterations = static_cast<int16_t>(iterations);
  const FractalParams params = explore::drawn_params(v, width, height);
  numbers[4] = params.xmin;
  numbers[5] = params.xmax;
  numbers[6] = params.ymin;
  numbers[7] = params.ymax;
  const RenderView r =
      make_render_view(params, static_cast<int16_t>(width), static_cast<int16_t>(height));
  numbers[8] = r.x_lo;
  numbers[9] = r.y_lo;
  numbers[10] = r.dx;
  numbers[11] = r.dy;
  numbers[12] = r.half_h;
  numbers[13] = r.p;
  numbers[14] = r.iterations;
}

// The colour of each of the 837 indices on its own under a scheme, as RGB
// into `out` (the page's approximate pictures).
EMSCRIPTEN_KEEPALIVE void explore_colours_alone(int scheme, uint8_t* out) {
  const SchemeColours colours(static_cast<int16_t>(scheme), 1);
  for (int16_t i = 0; i < kPaletteSize; ++i) {
    const std::array<uint8_t, 3> c = colours.colour_alone(i);
    out[i * 3] = c[0];
    out[i * 3 + 1] = c[1];
    out[i * 3 + 2] = c[2];
  }
}

// The exact picture of a width x height picture's indices (screen rows,
// top first) as render colours it, into RGBA (the canvas's layout).
EMSCRIPTEN_KEEPALIVE void explore_colour_picture(int scheme, int width, int height,
                                                 const int16_t* indices, uint8_t* rgba) {
  SchemeColours colours(static_cast<int16_t>(scheme), width);
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * 3);
  // As render: the dither's rows bottom row first.
  for (int y = height - 1; y >= 0; --y) {
    colours.colour_row(y, indices + static_cast<size_t>(y) * width, rgb.data());
    uint8_t* out = rgba + static_cast<size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x) {
      out[x * 4] = rgb[static_cast<size_t>(x) * 3];
      out[x * 4 + 1] = rgb[static_cast<size_t>(x) * 3 + 1];
      out[x * 4 + 2] = rgb[static_cast<size_t>(x) * 3 + 2];
      out[x * 4 + 3] = 255;
    }
  }
}

// The shortest decimal that reads back as `value` (the parameters in the
// address and in a saved file).
EMSCRIPTEN_KEEPALIVE const char* explore_decimal(double value) {
  // The fewest significant digits that read back exactly (this library
  // has no to_chars for doubles).
  char buffer[64];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    if (std::strtod(buffer, nullptr) == value) break;
  }
  text = buffer;
  return text.c_str();
}

}  // extern "C"
