// The kernel in a Web Worker of the page: one instance per worker
// (host/web/page/row_worker.js loads it), one row per call, so that the
// browser can put the optimised code in place between calls. Nothing else of
// the program is here.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <vector>

#include "fractal/kernel.hpp"

namespace {
std::vector<int16_t> row_out;
}  // namespace

// The colour indices of row j, columns k_begin .. k_begin + width - 1, of the
// view; the result stays valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const int16_t* row_worker_row(double x_lo, double y_lo, double dx,
                                                              double dy, double half_h, double p,
                                                              int iterations, int j, int k_begin,
                                                              int width) {
  const RenderView view{x_lo, y_lo, dx, dy, half_h, p, static_cast<int16_t>(iterations)};
  row_out.resize(static_cast<size_t>(width > 0 ? width : 0));
  if (width > 0) row_color_indices(view, j, k_begin, width, row_out.data());
  return row_out.data();
}
