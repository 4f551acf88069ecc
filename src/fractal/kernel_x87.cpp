// The x87 kernel: start point, orbit and colour index in long double.
//
// Every quantity of one step is computed in the precision the step of the map
// prescribes: the products and differences of doubles are IEEE double
// operations; the predictor sums and the corrector expressions are held in
// long double and rounded to double where they are stored. The build uses
// -ffp-contract=off so that no multiply-add pair is fused.
#include "fractal/kernel_x87.hpp"

#include <cmath>

namespace x87 {
namespace {

// One step of the map from (x, y); leaves the new point and its squared
// distance v.
inline void map_step(double& x, double& y, double& v, long double half_h, long double p) {
  const double xy = x * y;
  const double a = x - xy;
  const double b = xy - y;
  const double e = static_cast<double>(x + p * a);
  const double f = static_cast<double>(y + p * b);
  const double ef = e * f;
  const double new_x = static_cast<double>(x + half_h * ((static_cast<long double>(e) - ef) + a));
  const double new_y = static_cast<double>(y + half_h * ((static_cast<long double>(ef) - f) + b));
  v = static_cast<double>(static_cast<long double>(new_x) * new_x +
                          static_cast<long double>(new_y) * new_y);
  x = new_x;
  y = new_y;
}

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
    for (int l = 0; l < kLanes; ++l) map_step(x[l], y[l], v[l], half_h, p);
  }
}

// The width that measured fastest on the development machine (bench/, the
// BM_KernelLanes runs): one orbit 1.25x the plain loop, 4 lanes 3.3x, 6 to 12
// lanes 3.6-3.75x with 12 ahead by a little at 256 and 2048 iterations; odd
// widths come out slower.
constexpr int kProductionLanes = 12;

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

void row_color_indices_lanes(const RenderView& view, int32_t j, int32_t k_begin, int32_t count,
                             int16_t* out, int lanes) {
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
    default: row_lanes<12>(view, j, k_begin, count, out); break;
  }
}

void row_color_indices(const RenderView& view, int32_t j, int32_t k_begin, int32_t count,
                       int16_t* out) {
  row_lanes<kProductionLanes>(view, j, k_begin, count, out);
}

}  // namespace x87
