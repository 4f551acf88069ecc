// The per-pixel work: set-up of a view, start points, the orbit with its
// rounding points, and the three colour rules.
#include "fractal/kernel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "reference_orbit.hpp"
#include "extended.hpp"
#include "kernel_lanes.hpp"
#include "views.hpp"

namespace {

using fractal_test::Extended;
using fractal_test::NamedView;
using fractal_test::test_views;

reference::View reference_view(const FractalParams& p, int x_res, int y_res) {
  return {p.xmin, p.xmax, p.ymin, p.ymax, p.h, p.p, p.iterations, x_res, y_res};
}

TEST(RenderViewTest, SetUpOfTheDefaultAndIntroViews) {
  const RenderView full = make_render_view({0, 6, 0, 4.5, 0.5, 0.5, 256}, 640, 480);
  EXPECT_EQ(full.x_lo, 0.0);
  EXPECT_EQ(full.y_lo, 0.0);
  EXPECT_EQ(full.dx, 6.0 / 640);
  EXPECT_EQ(full.dy, 4.5 / 480);
  EXPECT_EQ(full.half_h, 0.25);
  EXPECT_EQ(full.iterations, 256);

  const RenderView intro = make_render_view({-1.25, 5.0, -1.5, 3.5, 0.739, 0.739, 128}, 640, 480);
  EXPECT_EQ(intro.dx, 6.25 / 640);
  EXPECT_EQ(intro.dy, 5.0 / 480);
  EXPECT_EQ(intro.half_h, 0.739 / 2);
  EXPECT_DOUBLE_EQ(pixel_start_y(intro, 160), 1.0 / 6.0);  // 1/6 up to rounding
  // The intro window starts at column 156: no column has starting x 0.
  for (int k = 156; k < 484; ++k) EXPECT_NE(pixel_start_x(intro, k), 0.0) << k;

  const RenderView thumb = make_render_view({0, 48, 0, 36, 0.65, 0.5, 64}, 640, 480);
  EXPECT_EQ(thumb.dx, 3.0 / 40);
  EXPECT_EQ(thumb.dy, 3.0 / 40);
}

TEST(RenderViewTest, ReversedRangeHasTheSameCornerAndSteps) {
  const RenderView a = make_render_view({0, 6, 0, 4.5, 0.5, 0.5, 256}, 640, 480);
  const RenderView b = make_render_view({6, 0, 4.5, 0, 0.5, 0.5, 256}, 640, 480);
  EXPECT_EQ(a.x_lo, b.x_lo);
  EXPECT_EQ(a.y_lo, b.y_lo);
  EXPECT_EQ(a.dx, b.dx);
  EXPECT_EQ(a.dy, b.dy);
  const RenderView c = make_render_view({-2, -7, 3, -1.5, 0.5, 0.5, 256}, 640, 480);
  EXPECT_EQ(c.x_lo, -7.0);
  EXPECT_EQ(c.y_lo, -1.5);
  EXPECT_EQ(c.dx, 5.0 / 640);
}

// The start point's product is extended: x_lo + k dx with the product in
// double would round twice and land elsewhere for some columns.
TEST(RenderViewTest, StartPointsAgreeWithTheReference) {
  for (const NamedView& nv : test_views()) {
    const RenderView view = make_render_view(nv.params, 640, 480);
    const reference::View ref = reference_view(nv.params, 640, 480);
    for (int k = 0; k < 640; ++k) {
      ASSERT_EQ(pixel_start_x(view, k), reference::start_x<Extended>(ref, k))
          << nv.name << " k " << k;
    }
    for (int j = 0; j < 480; ++j) {
      ASSERT_EQ(pixel_start_y(view, j), reference::start_y<Extended>(ref, j))
          << nv.name << " j " << j;
    }
  }
}

struct RuleCase {
  double x0;
  double v;
  int steps;
  int expected;
};

TEST(ColorRulesTest, TableOfOutcomes) {
  const RenderView view = make_render_view({0, 6, 0, 4.5, 0.5, 0.5, 1000}, 640, 480);
  const RuleCase cases[] = {
      {1.0, 300.0, 1, 826},                           // escaped after one step
      {1.0, 300.0, 11, 836},   {1.0, 300.0, 12, 0},   // black
      {1.0, 300.0, 13, 1},     {1.0, 256.5, 849, 0},  // black again after 849 steps
      {1.0, 0.0, 1001, 21},                           // still inside with v = 0
      {1.0, 256.0, 1001, 149},  // v = 256 exactly is inside: (32768 mod 816) + 21
      {1.0, 2.0, 1001, 277},    // the fixed point (1, 1)
      {1.0, 6.375, 1001, 21},   // 128 v = 816 wraps to 21
      {0.0, 300.0, 5, 0},       // starting x 0 is black whatever happened
      {0.0, 3.0, 1001, 0},     {-0.0, 3.0, 1001, 0},
  };
  for (const RuleCase& c : cases) {
    EXPECT_EQ(color_index_of(view, c.x0, c.v, static_cast<int16_t>(c.steps)), c.expected)
        << "x0 " << c.x0 << " v " << c.v << " i " << c.steps;
  }
}

TEST(ColorRulesTest, EveryInteriorIndexLiesIn21To836) {
  const RenderView view = make_render_view({0, 6, 0, 4.5, 0.5, 0.5, 64}, 640, 480);
  for (int t = 0; t <= 32768; ++t) {
    const int c = color_index_of(view, 1.0, t / 128.0, 65);
    ASSERT_GE(c, 21);
    ASSERT_LE(c, 836);
    ASSERT_EQ(c, t % 816 + 21);
  }
}

TEST(OrbitTest, EscapeAfterTheFirstStep) {
  // From (8, 6) with h = p = 0.5 the first step lands at x = 76.
  const RenderView view = make_render_view({8, 9, 6, 7, 0.5, 0.5, 256}, 640, 480);
  EXPECT_EQ(pixel_color_index(view, 0, 0), 826);
}

TEST(OrbitTest, FixedPointStaysInside) {
  const RenderView view = make_render_view({1, 2, 1, 2, 0.5, 0.5, 300}, 640, 480);
  EXPECT_EQ(pixel_color_index(view, 0, 0), 277);
}

TEST(OrbitTest, LeftColumnOfTheDefaultViewIsBlack) {
  const RenderView view = make_render_view({0, 6, 0, 4.5, 0.5, 0.5, 256}, 640, 480);
  for (int j = 0; j < 480; ++j) ASSERT_EQ(pixel_color_index(view, 0, j), 0) << j;
}

TEST(OrbitTest, OneIterationMakesExactlyOneStep) {
  const FractalParams params{-8, 8, -6, 6, 0.5, 0.5, 1};
  const RenderView view = make_render_view(params, 640, 480);
  const reference::View ref = reference_view(params, 640, 480);
  int escaped = 0;
  int inside = 0;
  for (int j = 0; j < 480; j += 7) {
    for (int k = 1; k < 640; k += 7) {
      const reference::Orbit o = reference::pixel<Extended>(ref, k, j);
      const int c = pixel_color_index(view, k, j);
      if (o.v > 256) {
        ASSERT_EQ(o.steps, 1);
        ASSERT_EQ(c, 826) << k << "," << j;
        ++escaped;
      } else {
        ASSERT_EQ(o.steps, 2);
        ASSERT_EQ(c, static_cast<int>(128 * o.v) % 816 + 21) << k << "," << j;
        ++inside;
      }
    }
  }
  EXPECT_GT(escaped, 0);
  EXPECT_GT(inside, 0);
}

TEST(OrbitTest, ReversedRangesDrawTheSamePicture) {
  const RenderView ordered = make_render_view({0, 6, 0, 4.5, 0.5, 0.5, 256}, 640, 480);
  for (const FractalParams& reversed :
       {FractalParams{6, 0, 4.5, 0, 0.5, 0.5, 256}, FractalParams{6, 0, 0, 4.5, 0.5, 0.5, 256},
        FractalParams{0, 6, 4.5, 0, 0.5, 0.5, 256}}) {
    const RenderView view = make_render_view(reversed, 640, 480);
    for (int j = 0; j < 480; j += 9) {
      for (int k = 0; k < 640; k += 7) {
        ASSERT_EQ(pixel_color_index(view, k, j), pixel_color_index(ordered, k, j)) << k << "," << j;
      }
    }
  }
}

// A sample of every view against the plain reference, pixel by pixel.
TEST(OrbitTest, SampledPixelsAgreeWithTheReference) {
  for (const NamedView& nv : test_views()) {
    const RenderView view = make_render_view(nv.params, 640, 480);
    const reference::View ref = reference_view(nv.params, 640, 480);
    for (int j = 3; j < 480; j += 13) {
      for (int k = 0; k < 640; k += 11) {
        ASSERT_EQ(pixel_color_index(view, k, j), reference::pixel<Extended>(ref, k, j).color)
            << nv.name << " pixel " << k << "," << j;
      }
    }
  }
}

// Two pixels of the view h = p = 0.9 whose colour depends on the extended
// intermediates: computed in plain double they come out differently, so a
// build that lost the extended precision fails here.
TEST(OrbitTest, ExtendedIntermediatesDecideThesePixels) {
  const FractalParams params{0, 6, 0, 4.5, 0.9, 0.9, 256};
  const RenderView view = make_render_view(params, 640, 480);
  const reference::View ref = reference_view(params, 640, 480);
  struct Fixture {
    int k, j, extended, plain_double;
  };
  const Fixture fixtures[] = {{24, 72, 449, 624}, {585, 60, 201, 218}, {60, 72, 128, 167}};
  for (const Fixture& f : fixtures) {
    EXPECT_EQ(pixel_color_index(view, f.k, f.j), f.extended) << f.k << "," << f.j;
    EXPECT_EQ(reference::pixel<Extended>(ref, f.k, f.j).color, f.extended);
    EXPECT_EQ(reference::pixel<double>(ref, f.k, f.j).color, f.plain_double);
  }
}

// For each rounding point a pixel whose colour depends on it: with that one
// point computed in plain double the pixel comes out differently.
TEST(OrbitTest, EveryRoundingPointDecidesSomePixel) {
  using reference::Plain;
  struct Fixture {
    const char* point;
    Plain plain;
    FractalParams params;
    int k, j, expected;
  };
  const FractalParams h_p_09{0, 6, 0, 4.5, 0.9, 0.9, 256};
  const Fixture fixtures[] = {
      {"E", Plain::E, h_p_09, 158, 14, 216},
      {"F", Plain::F, h_p_09, 381, 23, 205},
      {"new x", Plain::NewX, h_p_09, 158, 14, 216},
      {"new y", Plain::NewY, h_p_09, 476, 14, 222},
      // One step from a chosen start: v is 2.5 less one unit in the last
      // place, where the plain sum gives 2.5 exactly.
      {"v",
       Plain::V,
       {1.064039358620487, 2.064039358620487, 1.312847272364055, 2.312847272364055, 0.5, 0.5, 1},
       0,
       0,
       340},
      // The start point's extended product: column 320 starts just right of
      // 0, where a plain product lands on 0 and would paint it black.
      {"start point", Plain::Start, {-8, 8, -6, 6, 0.99999999, 0.99999999, 512}, 320, 0, 27},
  };
  for (const Fixture& f : fixtures) {
    const RenderView view = make_render_view(f.params, 640, 480);
    const reference::View ref = reference_view(f.params, 640, 480);
    EXPECT_EQ(pixel_color_index(view, f.k, f.j), f.expected) << f.point;
    EXPECT_EQ(reference::pixel<Extended>(ref, f.k, f.j).color, f.expected) << f.point;
    EXPECT_NE(reference::pixel<Extended>(ref, f.k, f.j, f.plain).color, f.expected) << f.point;
  }
}

// An escape after 12 steps is black, like the starting-x-0 column.
TEST(OrbitTest, TwelveStepsGiveBlack) {
  const FractalParams params{0, 6, 0, 4.5, 0.5, 0.5, 256};
  const RenderView view = make_render_view(params, 640, 480);
  const reference::View ref = reference_view(params, 640, 480);
  int found = 0;
  for (int j = 0; j < 480 && found < 5; j += 3) {
    for (int k = 1; k < 640 && found < 5; k += 3) {
      const reference::Orbit o = reference::pixel<Extended>(ref, k, j);
      if (o.v > 256 && o.steps == 12) {
        EXPECT_EQ(pixel_color_index(view, k, j), 0);
        ++found;
      }
    }
  }
  EXPECT_GT(found, 0) << "no pixel of the default view escapes after 12 steps";
}

// Interleaved orbits, at every width, give each pixel exactly the plain
// loop's index, also for row pieces that do not fill the lanes.
TEST(InterleavedRowTest, EveryWidthEqualsThePlainLoop) {
  for (const NamedView& nv : test_views()) {
    if (nv.params.iterations > 512) continue;  // the 2048 view is covered by the picture tests
    const RenderView view = make_render_view(nv.params, 640, 480);
    for (int lanes : {1, 2, 3, 4, 5, 6, 7, 8, 10, 12}) {
      for (int j : {0, 151, 479}) {
        for (int count : {0, 1, 5, 640}) {
          const int k_begin = count == 640 ? 0 : 317;
          std::vector<int16_t> row(static_cast<size_t>(count) + 1, -1);
          kernel_lanes::row_color_indices_lanes(view, j, k_begin, count, row.data(), lanes);
          for (int n = 0; n < count; ++n) {
            ASSERT_EQ(row[static_cast<size_t>(n)], pixel_color_index(view, k_begin + n, j))
                << nv.name << " lanes " << lanes << " pixel " << k_begin + n << "," << j;
          }
          ASSERT_EQ(row[static_cast<size_t>(count)], -1) << "wrote past the row";
        }
      }
    }
  }
}

// Several rows as one piece, by every kernel of this build: each pixel is the
// plain loop's, in its row's place, also when the lanes run from one row into
// the next part way through a vector, and nothing is written past the rows.
TEST(RowPiecesTest, EveryKernelEqualsThePlainLoop) {
  std::vector<NamedView> views = test_views();
  views.push_back({"no_iterations", {0, 6, 0, 4.5, 0.5, 0.5, 0}});
  const std::vector<int32_t> row_sets[] = {{7}, {0, 1, 2}, {479, 240, 3, 100, 101}};
  for (const KernelEntry& entry : kernel_table()) {
    if (!entry.available) continue;
    for (const NamedView& nv : views) {
      if (nv.params.iterations > 512) continue;  // the 2048 view: the picture tests
      const RenderView view = make_render_view(nv.params, 640, 480);
      for (const std::vector<int32_t>& rows : row_sets) {
        for (int count : {0, 1, 5, 23, 640}) {
          const int k_begin = count == 640 ? 0 : 317;
          const size_t size = rows.size() * static_cast<size_t>(count);
          std::vector<int16_t> out(size + 1, -1);
          entry.rows(view, rows.data(), static_cast<int32_t>(rows.size()), k_begin, count,
                     out.data(), nullptr);
          for (size_t r = 0; r < rows.size(); ++r) {
            for (int n = 0; n < count; ++n) {
              ASSERT_EQ(out[r * static_cast<size_t>(count) + static_cast<size_t>(n)],
                        pixel_color_index(view, k_begin + n, rows[r]))
                  << entry.name << " " << nv.name << " pixel " << k_begin + n << "," << rows[r];
            }
          }
          ASSERT_EQ(out[size], -1) << entry.name << " wrote past the rows";
        }
      }
    }
  }
}

// A piece whose cancel is already set begins no pixel beyond its first lanes
// and returns.
TEST(RowPiecesTest, ACancelledPieceStopsTakingPixels) {
  const RenderView view = make_render_view({0, 6, 0, 4.5, 0.5, 0.5, 2048}, 640, 480);
  const int32_t rows[] = {100, 101, 102, 103};
  const std::atomic<bool> cancelled{true};
  for (const KernelEntry& entry : kernel_table()) {
    if (!entry.available) continue;
    std::vector<int16_t> out(4 * 640, -1);
    entry.rows(view, rows, 4, 0, 640, out.data(), &cancelled);
    EXPECT_EQ(out.back(), -1) << entry.name << " computed the whole piece";
  }
}

}  // namespace
