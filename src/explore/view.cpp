// Drawing a view with square pixels, and the limits that keep it drawable.
#include "explore/view.hpp"

#include <algorithm>
#include <cmath>

namespace explore {

namespace {

// The size of one pixel, and the drawn extents (the span that decides the
// scale is kept as it is, so a view of the window's own shape draws its
// corners exactly).
struct Drawn {
  double width;
  double height;
};

Drawn drawn_extent(const View& view, int32_t width, int32_t height) {
  const double w = width;
  const double h = height;
  if (view.span_x / w >= view.span_y / h) return {view.span_x, view.span_x * h / w};
  return {view.span_y * w / h, view.span_y};
}

// A centre that keeps an extent inside -half_plane .. half_plane (the
// middle when the extent is the whole plane, give or take a rounding step).
double centre_within(double centre, double extent, double half_plane) {
  const double lo = -half_plane + extent / 2;
  const double hi = half_plane - extent / 2;
  if (lo >= hi) return 0.0;
  return std::clamp(centre, lo, hi);
}

}  // namespace

FractalParams drawn_params(const View& view, int32_t width, int32_t height) {
  const Drawn d = drawn_extent(view, width, height);
  FractalParams p{};
  // Clamped one by one: a corner a rounding step outside the plane is put
  // on its edge.
  p.xmin = std::clamp(view.cx - d.width / 2, -kPlaneX, kPlaneX);
  p.xmax = std::clamp(view.cx + d.width / 2, -kPlaneX, kPlaneX);
  p.ymin = std::clamp(view.cy - d.height / 2, -kPlaneY, kPlaneY);
  p.ymax = std::clamp(view.cy + d.height / 2, -kPlaneY, kPlaneY);
  p.h = view.h;
  p.p = view.p;
  p.iterations = view.iterations;
  return p;
}

PlanePoint plane_point(const View& view, int32_t width, int32_t height, double px, double py) {
  const FractalParams p = drawn_params(view, width, height);
  return {p.xmin + px * (p.xmax - p.xmin) / width, p.ymax - py * (p.ymax - p.ymin) / height};
}

Limit keep_inside(View* view, int32_t width, int32_t height) {
  Limit limit = Limit::kNone;
  const double w = width;
  const double h = height;
  const double pixel = std::max(view->span_x / w, view->span_y / h);
  // The whole plane fits at most; the shorter side is 1e-8 at least.
  const double widest = std::min(2 * kPlaneX / w, 2 * kPlaneY / h);
  const double narrowest = kMinSide / std::min(w, h);
  // A view put at a limit reads as inside it again, rounding and all.
  constexpr double kSlack = 1e-12;
  double scale = 1.0;
  if (pixel > widest * (1 + kSlack)) {
    scale = widest / pixel;
    limit = Limit::kWidest;
  } else if (pixel < narrowest * (1 - kSlack)) {
    scale = narrowest / pixel;
    limit = Limit::kNarrowest;
  }
  if (scale != 1.0) {
    view->span_x *= scale;
    view->span_y *= scale;
    // What decides the scale is now exactly at the limit.
    if (view->span_x / w >= view->span_y / h)
      view->span_x = (limit == Limit::kWidest ? widest : narrowest) * w;
    else
      view->span_y = (limit == Limit::kWidest ? widest : narrowest) * h;
    if (limit == Limit::kWidest) {
      view->span_x = std::min(view->span_x, 2 * kPlaneX);
      view->span_y = std::min(view->span_y, 2 * kPlaneY);
    }
  }
  const Drawn d = drawn_extent(*view, width, height);
  const double cx = centre_within(view->cx, d.width, kPlaneX);
  const double cy = centre_within(view->cy, d.height, kPlaneY);
  if ((cx != view->cx || cy != view->cy) && limit == Limit::kNone) limit = Limit::kEdge;
  view->cx = cx;
  view->cy = cy;
  return limit;
}

std::string limit_text(Limit limit) {
  switch (limit) {
    case Limit::kEdge: return "at the edge of the plane (x -8 to 8, y -6 to 6)";
    case Limit::kWidest: return "as wide as the view goes";
    case Limit::kNarrowest: return "as narrow as the view goes (1e-8)";
    case Limit::kNone: break;
  }
  return "";
}

}  // namespace explore
