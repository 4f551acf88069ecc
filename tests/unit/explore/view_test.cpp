// The explorer's view: square pixels at any window shape, the limits of the
// form kept whatever the view asks for.
#include "explore/view.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace explore {
namespace {

// Drives keep_inside and drawn_params over window shapes from ordinary to one pixel wide, and
// checks the rectangle that would be drawn. keep_inside goes first: it corrects the view in place
// and returns the limit it met, and drawn_params then turns that view and the window size into
// plane corners. expect_drawable holds the bounds the tests share. The last test maps window
// positions back to plane points.
struct Shape {
  int32_t width;
  int32_t height;
};

const Shape kShapes[] = {{640, 480}, {1280, 960}, {900, 300}, {300, 900}, {1, 777}, {1919, 7}};

// The two span checks also fail for a reversed range, whose difference is negative, and for NaN
// corners.
void expect_drawable(const FractalParams& p) {
  EXPECT_GE(p.xmin, -kPlaneX);
  EXPECT_LE(p.xmax, kPlaneX);
  EXPECT_GE(p.ymin, -kPlaneY);
  EXPECT_LE(p.ymax, kPlaneY);
  EXPECT_GE(p.xmax - p.xmin, 1e-8);
  EXPECT_GE(p.ymax - p.ymin, 1e-8);
}

TEST(ExploreView, PixelsAreSquareAndTheAskedViewIsShownAtEveryShape) {
  View view;
  view.span_x = 0.3;
  view.span_y = 0.2;
  view.cx = 1.0;
  view.cy = 1.5;
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
    // keep_inside changes its view, so each shape starts from a fresh copy.
    View v = view;
    const Limit limit = keep_inside(&v, s.width, s.height);
    const FractalParams p = drawn_params(v, s.width, s.height);
    const double dx = (p.xmax - p.xmin) / s.width;
    const double dy = (p.ymax - p.ymin) / s.height;
    EXPECT_NEAR(dx / dy, 1.0, 1e-12);
    // Widened or heightened, never squashed: the asked rectangle is inside
    // (but in a window so thin that widening it would leave the plane).
    if (s.width <= 4 * s.height && s.height <= 4 * s.width) {
      // Of kShapes only 1x777 and 1919x7 skip these checks; 900x300, at a ratio of 3, does not.
      EXPECT_EQ(limit, Limit::kNone);
      EXPECT_GE(p.xmax - p.xmin, view.span_x * (1 - 1e-12));
      EXPECT_GE(p.ymax - p.ymin, view.span_y * (1 - 1e-12));
    }
    expect_drawable(p);
  }
}

TEST(ExploreView, AViewOfTheWindowsShapeDrawsItsCornersExactly) {
  const FractalParams p = drawn_params(View{}, 1280, 960);
  EXPECT_EQ(p.xmin, 0.0);
  EXPECT_EQ(p.xmax, 6.0);
  EXPECT_EQ(p.ymin, 0.0);
  EXPECT_EQ(p.ymax, 4.5);
}

TEST(ExploreView, LimitsHoldTheViewInsideTheForm) {
  struct Case {
    const char* what;
    double cx, cy, span_x, span_y;
    Limit limit;
  };
  const Case cases[] = {
      {"the default view", 3, 2.25, 6, 4.5, Limit::kNone},
      {"wider than the plane", 0, 0, 100, 75, Limit::kWidest},
      {"narrower than 1e-8", 1, 1, 1e-12, 1e-12, Limit::kNarrowest},
      {"past the right edge", 7.9, 0, 6, 4.5, Limit::kEdge},
      {"below the bottom", 0, -5.99, 1, 1, Limit::kEdge},
      {"wide and off-centre", 5, 5, 16, 12, Limit::kEdge},
  };
  for (const Case& c : cases) {
    for (const Shape& s : kShapes) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(s.width) + "x" +
                   std::to_string(s.height));
      View v;
      v.cx = c.cx;
      v.cy = c.cy;
      v.span_x = c.span_x;
      v.span_y = c.span_y;
      const Limit limit = keep_inside(&v, s.width, s.height);
      // At 1x777 the default view would need a height of 4662 for square pixels, so other shapes
      // can meet other limits.
      if (s.width == 640) {
        EXPECT_EQ(limit, c.limit);
      }
      expect_drawable(drawn_params(v, s.width, s.height));
      // A view inside the limits stays as it is.
      const View kept = v;
      // A correction that rounded to just outside a limit would be corrected again here and fail.
      EXPECT_EQ(keep_inside(&v, s.width, s.height), Limit::kNone);
      EXPECT_EQ(v, kept);
    }
  }
}

TEST(ExploreView, ThePointUnderAPositionFollowsThePixelGrid) {
  const View v;  // 0..6 x 0..4.5 at 640x480: 1/106.67 a pixel
  const PlanePoint top_left = plane_point(v, 640, 480, 0, 0);
  EXPECT_DOUBLE_EQ(top_left.x, 0.0);
  EXPECT_DOUBLE_EQ(top_left.y, 4.5);
  // Positions count from the top left corner, and y falls going down: 4.5 - 240 * 4.5 / 480 =
  // 2.25.
  const PlanePoint middle = plane_point(v, 640, 480, 320, 240);
  EXPECT_DOUBLE_EQ(middle.x, 3.0);
  EXPECT_DOUBLE_EQ(middle.y, 2.25);
}

}  // namespace
}  // namespace explore
