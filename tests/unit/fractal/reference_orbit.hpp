// A second, deliberately plain implementation of one pixel, written step by
// step from the table of the map's rounding points, for checking the
// production kernel. `Extended` is the type of the extended intermediates:
// long double for the real rule, double to show what a build without
// extended intermediates would draw. `plain` computes one rounding point in
// double only, to show that a fixture depends on that point.
#pragma once

#include <cmath>
#include <cstdint>

namespace reference {

struct Orbit {
  int steps;  // i when the orbit ended
  double v;   // squared distance at the end
  int color;  // master-palette index by the three rules
};

enum class Plain { None, E, F, NewX, NewY, V, Start };

struct View {
  double xmin, xmax, ymin, ymax, h, p;
  int iterations;
  int x_res, y_res;
};

template <typename Extended>
double start_x(const View& w, int k, Plain plain = Plain::None) {
  const double dx = std::fabs(w.xmax - w.xmin) / w.x_res;
  const double lo = w.xmin < w.xmax ? w.xmin : w.xmax;
  if (plain == Plain::Start) return lo + k * dx;
  const Extended product = static_cast<Extended>(k) * static_cast<Extended>(dx);
  return static_cast<double>(static_cast<Extended>(lo) + product);
}

template <typename Extended>
double start_y(const View& w, int j, Plain plain = Plain::None) {
  const double dy = std::fabs(w.ymax - w.ymin) / w.y_res;
  const double lo = w.ymin < w.ymax ? w.ymin : w.ymax;
  if (plain == Plain::Start) return lo + j * dy;
  const Extended product = static_cast<Extended>(j) * static_cast<Extended>(dy);
  return static_cast<double>(static_cast<Extended>(lo) + product);
}

template <typename Extended>
Orbit orbit(const View& w, double x0, double y0, Plain plain = Plain::None) {
  const double half_h = w.h / 2;
  double x = x0;
  double y = y0;
  double v = 0;
  int i = 0;
  while (true) {
    if (v > 256) break;
    if (i >= w.iterations) {
      i = i + 1;
      break;
    }
    i = i + 1;
    const double xy = x * y;
    const double a = x - xy;
    const double b = xy - y;
    Extended pa = static_cast<Extended>(w.p) * static_cast<Extended>(a);
    double e = static_cast<double>(static_cast<Extended>(x) + pa);
    if (plain == Plain::E) e = x + w.p * a;
    Extended pb = static_cast<Extended>(w.p) * static_cast<Extended>(b);
    double f = static_cast<double>(static_cast<Extended>(y) + pb);
    if (plain == Plain::F) f = y + w.p * b;
    const double ef = e * f;
    Extended tx = static_cast<Extended>(e) - static_cast<Extended>(ef);
    tx = tx + static_cast<Extended>(a);
    tx = tx * static_cast<Extended>(half_h);
    tx = tx + static_cast<Extended>(x);
    Extended ty = static_cast<Extended>(ef) - static_cast<Extended>(f);
    ty = ty + static_cast<Extended>(b);
    ty = ty * static_cast<Extended>(half_h);
    ty = ty + static_cast<Extended>(y);
    double nx = static_cast<double>(tx);
    if (plain == Plain::NewX) nx = x + half_h * ((e - ef) + a);
    double ny = static_cast<double>(ty);
    if (plain == Plain::NewY) ny = y + half_h * ((ef - f) + b);
    const Extended sx = static_cast<Extended>(nx) * static_cast<Extended>(nx);
    const Extended sy = static_cast<Extended>(ny) * static_cast<Extended>(ny);
    v = static_cast<double>(sx + sy);
    if (plain == Plain::V) v = nx * nx + ny * ny;
    x = nx;
    y = ny;
  }
  Orbit out{i, v, 0};
  if (v > 256) out.color = (i + 825) % 837;
  if (i == w.iterations + 1) out.color = static_cast<int>(std::trunc(128 * v)) % 816 + 21;
  if (x0 == 0.0) out.color = 0;
  return out;
}

template <typename Extended>
Orbit pixel(const View& w, int k, int j, Plain plain = Plain::None) {
  return orbit<Extended>(w, start_x<Extended>(w, k, plain), start_y<Extended>(w, j, plain), plain);
}

}  // namespace reference
