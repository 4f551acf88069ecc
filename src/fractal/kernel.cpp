// What every kernel shares: the set-up of a picture and the colour rules, and
// the choice of the kernel that does the per-pixel work.
#include "fractal/kernel.hpp"

#include <cmath>

#include "fractal/kernel_x87.hpp"

RenderView make_render_view(const FractalParams& params, int16_t x_res, int16_t y_res) {
  RenderView view{};
  view.half_h = params.h / 2.0;
  view.dx = std::fabs(params.xmax - params.xmin) / static_cast<double>(x_res);
  view.dy = std::fabs(params.ymax - params.ymin) / static_cast<double>(y_res);
  view.x_lo = params.xmin < params.xmax ? params.xmin : params.xmax;
  view.y_lo = params.ymin < params.ymax ? params.ymin : params.ymax;
  view.p = params.p;
  view.iterations = params.iterations;
  return view;
}

int16_t color_index_of(const RenderView& view, double x0, double v, int16_t i) {
  int16_t index = 0;
  if (v > kEscapeRadiusSquared) {
    index = static_cast<int16_t>((i + 825) % 837);
  }
  if (i == view.iterations + 1) {
    // 128 v is exact; v <= 256 keeps it within 0..32768.
    index = static_cast<int16_t>(static_cast<int32_t>(128.0 * v) % 816 + 21);
  }
  if (x0 == 0.0) {
    index = 0;
  }
  return index;
}

double pixel_start_x(const RenderView& view, int32_t k) { return x87::pixel_start_x(view, k); }

double pixel_start_y(const RenderView& view, int32_t j) { return x87::pixel_start_y(view, j); }

int16_t pixel_color_index(const RenderView& view, int32_t k, int32_t j) {
  return x87::pixel_color_index(view, k, j);
}

void row_color_indices(const RenderView& view, int32_t j, int32_t k_begin, int32_t count,
                       int16_t* out) {
  x87::row_color_indices(view, j, k_begin, count, out);
}

void row_color_indices_lanes(const RenderView& view, int32_t j, int32_t k_begin, int32_t count,
                             int16_t* out, int lanes) {
  x87::row_color_indices_lanes(view, j, k_begin, count, out, lanes);
}
