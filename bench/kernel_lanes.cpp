// The rows of the kernels at other numbers of lanes than the production
// ones, for measuring which width is fastest.
#include "kernel_lanes.hpp"

#include "fractal/kernel_portable.hpp"
#if TORBANIX_HAVE_X87_KERNEL
#include "fractal/kernel_x87_rows.hpp"
#endif

namespace kernel_lanes {

#if TORBANIX_HAVE_X87_KERNEL
namespace {

// Several orbits of one row side by side: each lane keeps its own point,
// counter and exit; a lane whose orbit has ended takes the next column. The
// steps of all lanes are independent, so the processor overlaps them.
template <int kLanes>
void row_lanes(const RenderView& view, int32_t j, int32_t k_begin, int32_t count, int16_t* out) {
  const double y0 = x87::pixel_start_y(view, j);
  const long double half_h = view.half_h;
  const long double p = view.p;
  const int16_t limit = view.iterations;

  double x[kLanes], y[kLanes], v[kLanes], x0[kLanes];
  int16_t steps[kLanes];
  int32_t column[kLanes];  // index into out, -1 for an idle lane
  int32_t next = 0;
  int active = 0;

  // Gives lane l the next column, or parks it at the fixed point (0, 0),
  // which costs nothing to iterate.
  auto take_next = [&](int l) {
    if (next < count) {
      column[l] = next;
      x0[l] = x87::pixel_start_x(view, k_begin + next);
      x[l] = x0[l];
      y[l] = y0;
      ++next;
      ++active;
    } else {
      column[l] = -1;
      x[l] = 0.0;
      y[l] = 0.0;
    }
    v[l] = 0.0;
    steps[l] = 0;
  };
  for (int l = 0; l < kLanes; ++l) take_next(l);

  while (active > 0) {
    for (int l = 0; l < kLanes; ++l) {
      // The tests that come before each step of an orbit.
      while (column[l] >= 0) {
        if (v[l] > kEscapeRadiusSquared) {
          out[column[l]] = color_index_of(view, x0[l], v[l], steps[l]);
        } else if (steps[l] >= limit) {
          out[column[l]] = color_index_of(view, x0[l], v[l], static_cast<int16_t>(steps[l] + 1));
        } else {
          ++steps[l];
          break;
        }
        --active;
        take_next(l);
      }
    }
    for (int l = 0; l < kLanes; ++l) x87::map_step(x[l], y[l], v[l], half_h, p);
  }
}

}  // namespace

void x87_row_lanes(const RenderView& view, int32_t j, int32_t k_begin, int32_t count, int16_t* out,
                   int lanes) {
  switch (lanes) {
    case 1: row_lanes<1>(view, j, k_begin, count, out); break;
    case 2: row_lanes<2>(view, j, k_begin, count, out); break;
    case 3: row_lanes<3>(view, j, k_begin, count, out); break;
    case 4: row_lanes<4>(view, j, k_begin, count, out); break;
    case 5: row_lanes<5>(view, j, k_begin, count, out); break;
    case 6: row_lanes<6>(view, j, k_begin, count, out); break;
    case 7: row_lanes<7>(view, j, k_begin, count, out); break;
    case 8: row_lanes<8>(view, j, k_begin, count, out); break;
    case 10: row_lanes<10>(view, j, k_begin, count, out); break;
    case 16: x87::row_stages<16>(view, j, k_begin, count, out); break;
    case 20: x87::row_stages<20>(view, j, k_begin, count, out); break;
    case 24: x87::row_stages<24>(view, j, k_begin, count, out); break;
    case 32: x87::row_stages<32>(view, j, k_begin, count, out); break;
    case 48: x87::row_stages<48>(view, j, k_begin, count, out); break;
    default: row_lanes<12>(view, j, k_begin, count, out); break;
  }
}

#endif

void row_color_indices_lanes(const RenderView& view, int32_t j, int32_t k_begin, int32_t count,
                             int16_t* out, int lanes) {
#if TORBANIX_HAVE_X87_KERNEL
  x87_row_lanes(view, j, k_begin, count, out, lanes);
#else
  (void)lanes;
  portable::row_color_indices(view, j, k_begin, count, out);
#endif
}

}  // namespace kernel_lanes
