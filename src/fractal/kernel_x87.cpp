// The x87 kernel: start point, orbit and colour index in long double.
//
// Every quantity of one step is computed in the precision the step of the map
// prescribes: the products and differences of doubles are IEEE double
// operations; the predictor sums and the corrector expressions are held in
// long double and rounded to double where they are stored. The build uses
// -ffp-contract=off so that no multiply-add pair is fused.
#include "fractal/kernel_x87.hpp"

#include <cstdint>

#include "fractal/kernel_x87_rows.hpp"

namespace x87 {
namespace {

// The production width. In bench/ (BM_KernelLanes) 16 lanes are a few per
// cent slower, 24, 32 and 48 level within the noise on the default view. On
// views of short orbits, where a lane ends every few steps, 32 lanes are 2-3
// per cent faster than 24 (more ends are settled by one branch, and more
// predictors keep the x87 unit busy while they are), 40 and 48 a little more
// but then the long views lose 1-2 per cent.
constexpr int kProductionLanes = 32;

}  // namespace

double pixel_start_x(const RenderView& view, int32_t k) {
  return static_cast<double>(view.x_lo + static_cast<long double>(k) * view.dx);
}

double pixel_start_y(const RenderView& view, int32_t j) {
  return static_cast<double>(view.y_lo + static_cast<long double>(j) * view.dy);
}

int16_t pixel_color_index(const RenderView& view, int32_t k, int32_t j) {
  const double x0 = x87::pixel_start_x(view, k);
  const double y0 = x87::pixel_start_y(view, j);
  const long double half_h = view.half_h;
  const long double p = view.p;
  double x = x0;
  double y = y0;
  double v = 0.0;
  int16_t i = 0;
  for (;;) {
    if (v > kEscapeRadiusSquared) break;
    if (i >= view.iterations) {
      ++i;
      break;
    }
    ++i;
    map_step(x, y, v, half_h, p);
  }
  return color_index_of(view, x0, v, i);
}

void row_color_indices(const RenderView& view, int32_t j, int32_t k_begin, int32_t count,
                       int16_t* out) {
  row_stages<kProductionLanes>(view, j, k_begin, count, out);
}

void rows_color_indices(const RenderView& view, const int32_t* rows, int32_t row_count,
                        int32_t k_begin, int32_t count, int16_t* out,
                        const std::atomic<bool>* cancelled) {
  rows_stages<kProductionLanes>(view, rows, row_count, k_begin, count, out, cancelled);
}

}  // namespace x87
