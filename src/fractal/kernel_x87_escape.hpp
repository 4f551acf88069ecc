// The escape test of the x87 kernel, decided in double where double can (the
// bound that makes that safe is in escape_estimate.hpp).
#pragma once

#include "fractal/escape_estimate.hpp"

namespace x87 {

using ::estimated_squared_distance;
using ::kSurelyInside;
using ::kSurelyOutside;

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
