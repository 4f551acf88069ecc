// The x87 kernel's stage-major schedule and its escape test decided in
// double: every width against the plain loop, and squared distances within a
// few units in the last place of 256 on either side.
#include "fractal/kernel_x87.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fractal/kernel_x87_escape.hpp"
#include "kernel_lanes.hpp"
#include "reference_orbit.hpp"
#include "views.hpp"

namespace {

using fractal_test::NamedView;
using fractal_test::test_views;

// The squared distance as an independent long double sum would give it.
double reference_squared_distance(double x, double y) {
  const long double sx = static_cast<long double>(x) * static_cast<long double>(x);
  const long double sy = static_cast<long double>(y) * static_cast<long double>(y);
  return static_cast<double>(sx + sy);
}

// Every width of the stage-major schedule and the production kernel give
// each pixel the plain loop's index: full rows, pieces that fill no group of
// four lanes, and the limits where the first or no step decides.
TEST(StageMajorRowTest, EveryWidthEqualsThePlainLoop) {
  std::vector<NamedView> views = test_views();
  views.push_back({"no_iterations", {0, 6, 0, 4.5, 0.5, 0.5, 0}});
  views.push_back({"negative_limit", {0, 6, 0, 4.5, 0.5, 0.5, -3}});
  for (const NamedView& nv : views) {
    const RenderView view = make_render_view(nv.params, 640, 480);
    const int rows = nv.params.iterations > 512 ? 1 : 3;  // the 2048 view: one row
    for (int lanes : {16, 20, 24, 32, 48, 0}) {
      for (int r = 0; r < rows; ++r) {
        const int j = (r * 239) % 480;
        for (int count : {0, 1, 5, 23, 640}) {
          const int k_begin = count == 640 ? 0 : 317;
          std::vector<int16_t> row(static_cast<size_t>(count) + 1, -1);
          if (lanes == 0) {
            x87::row_color_indices(view, j, k_begin, count, row.data());
          } else {
            kernel_lanes::x87_row_lanes(view, j, k_begin, count, row.data(), lanes);
          }
          for (int n = 0; n < count; ++n) {
            ASSERT_EQ(row[static_cast<size_t>(n)], x87::pixel_color_index(view, k_begin + n, j))
                << nv.name << " lanes " << lanes << " pixel " << k_begin + n << "," << j;
          }
          ASSERT_EQ(row[static_cast<size_t>(count)], -1) << "wrote past the row";
        }
      }
    }
  }
}

// Points around the circle of radius 16 whose squared distance is at most
// 6 units in the last place from 256, in both directions: the decision
// equals the extended one, and the double estimate alone would get some of
// them wrong (so the exact path is taken where it matters).
TEST(EscapeDecisionTest, SquaredDistancesWithinAFewUnitsOf256) {
  const double below = std::nextafter(256.0, 0.0);
  const double ulp_below = 256.0 - below;                         // 2^-45
  const double ulp_above = std::nextafter(256.0, 512.0) - 256.0;  // 2^-44
  int inside = 0, escaped = 0, estimate_wrong = 0;
  for (int t = 0; t <= 64; ++t) {
    const double x = 16.0 * std::cos(t * 0.0245436926);  // 0 to 90 degrees
    const double y_mid = std::sqrt(std::fmax(0.0, 256.0 - x * x));
    double y = y_mid;
    for (int s = 0; s < 48; ++s) y = std::nextafter(y, 0.0);
    for (int s = 0; s < 96; ++s, y = std::nextafter(y, 32.0)) {
      const double v = reference_squared_distance(x, y);
      if (v < 256.0 - 6 * ulp_below || v > 256.0 + 6 * ulp_above) continue;
      const bool out = v > 256.0;
      ASSERT_EQ(x87::escaped_at(x, y), out) << x << ", " << y;
      ASSERT_EQ(x87::squared_distance(x, y), v);
      // What the estimate alone calls surely inside is inside.
      if (x87::estimated_squared_distance(x, y) <= x87::kSurelyInside) {
        ASSERT_FALSE(out) << x << ", " << y;
      }
      if ((x87::estimated_squared_distance(x, y) > 256.0) != out) ++estimate_wrong;
      ++(out ? escaped : inside);
    }
  }
  EXPECT_GT(inside, 100);
  EXPECT_GT(escaped, 100);
  EXPECT_GT(estimate_wrong, 0) << "no case where the double estimate alone decides wrongly";
}

// The exact boundary on the axes and the special values.
TEST(EscapeDecisionTest, AxesAndSpecialValues) {
  struct Case {
    double x, y;
    bool escaped;
  };
  const double above16 = std::nextafter(16.0, 32.0);
  const double below16 = std::nextafter(16.0, 0.0);
  const Case cases[] = {
      {16.0, 0.0, false},                                                    // exactly 256: inside
      {0.0, -16.0, false},   {above16, 0.0, true},                           // 256 + 2^-43
      {0.0, above16, true},  {below16, 0.0, false}, {below16, 1e-8, false},  // 256 - 2^-44 + 1e-16
      {16.0, 1e-7, false},    // 256 + 1e-14 rounds back to 256
      {16.0, 1e-6, true},     // 256 + 1e-12
      {16.0, 1e-160, false},  // a subnormal product adds nothing
      {1e200, 0.0, true},     // overflows in double, not in the extended sum
      {-1e200, 1e200, true}, {INFINITY, 0.0, true}, {NAN, 0.0, false},  // NaN never escapes
      {0.0, NAN, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(x87::escaped_at(c.x, c.y), c.escaped) << c.x << ", " << c.y;
    EXPECT_EQ(x87::squared_distance(c.x, c.y) > 256.0, c.escaped) << c.x << ", " << c.y;
  }
}

// Two starting points one unit in the last place apart whose first steps
// land on either side of 256: found by bisection on the reference, then
// drawn by the row kernel as the first column of a view.
TEST(EscapeDecisionTest, FirstStepsOnEitherSideOf256) {
  const double y0 = 6.0;
  for (const int limit : {1, 40}) {
    reference::View ref{0, 1, y0, y0 + 1, 0.5, 0.5, 1, 640, 480};
    auto first_v = [&](double x0) { return reference::orbit<long double>(ref, x0, y0).v; };
    double lo = 0.5;  // lands near (0.5, 3.8)
    double hi = 8.0;  // lands at x = 76
    ASSERT_LE(first_v(lo), 256.0);
    ASSERT_GT(first_v(hi), 256.0);
    while (std::nextafter(lo, hi) != hi) {
      const double mid = lo + (hi - lo) / 2;
      if (first_v(mid) > 256.0) {
        hi = mid;
      } else {
        lo = mid;
      }
    }
    ASSERT_LT(256.0 - first_v(lo), 0x1p-40) << "the inside point's v is not near 256";
    ASSERT_LT(first_v(hi) - 256.0, 0x1p-40) << "the outside point's v is not near 256";
    for (const double x0 : {lo, hi}) {
      const FractalParams params{x0, x0 + 1, y0, y0 + 1, 0.5, 0.5, static_cast<int16_t>(limit)};
      const RenderView view = make_render_view(params, 640, 480);
      reference::View pixel_ref{x0, x0 + 1, y0, y0 + 1, 0.5, 0.5, limit, 640, 480};
      const int expected = reference::pixel<long double>(pixel_ref, 0, 0).color;
      for (int lanes : {16, 24, 0}) {
        int16_t out[3] = {-1, -1, -1};
        if (lanes == 0) {
          x87::row_color_indices(view, 0, 0, 2, out);
        } else {
          kernel_lanes::x87_row_lanes(view, 0, 0, 2, out, lanes);
        }
        EXPECT_EQ(out[0], expected) << "x0 " << x0 << " limit " << limit << " lanes " << lanes;
        EXPECT_EQ(out[0], x87::pixel_color_index(view, 0, 0));
      }
      if (limit == 1) {
        EXPECT_EQ(expected == 826, x0 == hi) << "one step: escaped exactly on the outside";
      }
    }
  }
}

}  // namespace
