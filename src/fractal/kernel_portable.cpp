// The portable kernel: rows by the vector form where the processor has one
// (kernel_portable_row.hpp), else one orbit at a time with every
// extended-precision expression of the step evaluated by the exact emulation
// of kernel_portable_ext.hpp, the double operations as they stand.
#include "fractal/kernel_portable.hpp"

#include "fractal/kernel_portable_ext.hpp"
#include "fractal/kernel_portable_vector.hpp"

namespace portable {

double pixel_start_x(const RenderView& view, int32_t k) {
  return exact_start(view.x_lo, k, view.dx);
}

double pixel_start_y(const RenderView& view, int32_t j) {
  return exact_start(view.y_lo, j, view.dy);
}

int16_t pixel_color_index(const RenderView& view, int32_t k, int32_t j) {
  const double x0 = portable::pixel_start_x(view, k);
  double x = x0;
  double y = portable::pixel_start_y(view, j);
  double v = 0.0;
  int16_t i = 0;
  for (;;) {
    if (v > kEscapeRadiusSquared) break;
    if (i >= view.iterations) {
      ++i;
      break;
    }
    ++i;
    exact_map_step(x, y, v, view.half_h, view.p);
  }
  return color_index_of(view, x0, v, i);
}

void rows_color_indices(const RenderView& view, const int32_t* rows, int32_t row_count,
                        int32_t k_begin, int32_t count, int16_t* out,
                        const std::atomic<bool>* cancelled) {
  if (rows_vector(view, rows, row_count, k_begin, count, out, cancelled)) return;
  for (int32_t r = 0; r < row_count; ++r) {
    if (cancelled != nullptr && cancelled->load(std::memory_order_relaxed)) return;
    for (int32_t n = 0; n < count; ++n)
      out[r * count + n] = portable::pixel_color_index(view, k_begin + n, rows[r]);
  }
}

void row_color_indices(const RenderView& view, int32_t j, int32_t k_begin, int32_t count,
                       int16_t* out) {
  rows_color_indices(view, &j, 1, k_begin, count, out, nullptr);
}

}  // namespace portable
