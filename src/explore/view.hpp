// The explorer's view: the part of the plane asked for, the map's steps, the
// iteration limit and the colouring scheme, and how that view is drawn at a
// window's size with square pixels.
//
// The view asks for a rectangle (centre and spans); a window of another
// shape shows more of the plane across its longer side, never a squashed
// picture. Every view the explorer draws keeps inside the limits the
// parameter form and `render` enforce, so `render` can draw it again.
#pragma once

#include <cstdint>
#include <string>

#include "vocabulary/color_scheme.hpp"
#include "vocabulary/fractal_params.hpp"

namespace explore {

struct View {
  double cx = 3.0;  // centre
  double cy = 2.25;
  double span_x = 6.0;  // the extent shown at least, across and up
  double span_y = 4.5;
  double h = 0.5;
  double p = 0.5;
  int16_t iterations = 256;
  int16_t scheme = SCHEME_TRUECOLOR;

  bool operator==(const View&) const = default;
};

// The limits of the form: the plane from -8 to 8 across and -6 to 6 up, a
// side of at least 1e-8 (with a little to spare, so the view's corners
// written as decimals are 1e-8 apart too), 0 < h, p < 1, 1 to 2048
// iterations.
inline constexpr double kPlaneX = 8.0;
inline constexpr double kPlaneY = 6.0;
inline constexpr double kMinSide = 1.000001e-8;
inline constexpr int16_t kMinIterations = 1;
inline constexpr int16_t kMaxIterations = 2048;

// The view's four corners as drawn in a width x height picture: one pixel
// is max(span_x / width, span_y / height) on each side.
FractalParams drawn_params(const View& view, int32_t width, int32_t height);

// The plane's point at a position in the picture (pixels from its top left
// corner, fractions allowed).
struct PlanePoint {
  double x;
  double y;
};
PlanePoint plane_point(const View& view, int32_t width, int32_t height, double px, double py);

// What a limit did to a view; empty when nothing was held back.
enum class Limit { kNone, kEdge, kWidest, kNarrowest };

// The view moved back inside the limits for a width x height picture: the
// spans shrunk or grown to the widest or narrowest view, then the centre
// moved inside the plane. Returns which limit held it.
Limit keep_inside(View* view, int32_t width, int32_t height);

// A line for the status: "" for kNone.
std::string limit_text(Limit limit);

}  // namespace explore
