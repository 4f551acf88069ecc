// The escape test of the x87 kernel, decided in double where double can.
//
// The step's squared distance v is round53(round64(round64(x x) + round64(y y)))
// (three extended operations, then the store to double), and the orbit has
// escaped once v > 256. Since the doubles next to 256 are 256 - 2^-45 and
// 256 + 2^-44, and a tie rounds to the even 256, v > 256 exactly when the
// extended sum exceeds 256 + 2^-45.
//
// The plain double estimate d = fl(fl(x x) + fl(y y)) (SSE, two lanes to an
// instruction) settles most steps. Bound: with u = 2^-53 and S = x^2 + y^2
// (real), each rounding to double is within a factor (1 +- u) near 256, and a
// product in the subnormal range is off by at most 2^-1075 absolutely, so
//   d >= (1 - u)^2 S - 2^-1073.
// If d <= kSurelyInside = 256 - 2^-40, then
//   S <= (256 - 2^-40) / (1 - u)^2 + 2^-1072 < 256 - 2^-40 + 2^-43 < 256 - 2^-41,
// and the extended sum, within a factor (1 + 2^-64)^2 of S, stays below
// 256 - 2^-41 + 2^-54 < 256: not escaped, v need not be known. (A NaN
// estimate compares false, so it goes the exact way, where a NaN v does not
// escape either; an overflow to infinity goes the exact way as well.)
// Above kSurelyInside (the 32 doubles below 256, 256 itself, and every escape:
// about once an orbit) the exact extended sum decides.
#pragma once

namespace x87 {

// The largest double estimate that proves the orbit is still inside.
constexpr double kSurelyInside = 256.0 - 0x1p-40;

// The double estimate of the squared distance; with -ffp-contract=off the
// products are rounded before the sum, as the bound assumes.
inline double estimated_squared_distance(double x, double y) { return x * x + y * y; }

// The squared distance as the program computes it: extended products and
// sum, rounded to double.
inline double squared_distance(double x, double y) {
  return static_cast<double>(static_cast<long double>(x) * x + static_cast<long double>(y) * y);
}

// Whether the orbit at (x, y) has escaped, deciding in double when it can.
inline bool escaped_at(double x, double y) {
  if (estimated_squared_distance(x, y) <= kSurelyInside) return false;
  return squared_distance(x, y) > 256.0;
}

}  // namespace x87
