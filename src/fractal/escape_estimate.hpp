// The escape test decided in double where double can, for every kernel.
//
// The step's squared distance v is round53(round64(round64(x x) + round64(y y)))
// (three extended operations, then the store to double), and the orbit has
// escaped once v > 256. Since the doubles next to 256 are 256 - 2^-45 and
// 256 + 2^-44, and a tie rounds to the even 256, v > 256 exactly when the
// extended sum exceeds 256 + 2^-45.
//
// The plain double estimate d = fl(fl(x x) + fl(y y)) settles most steps.
// Bound: with u = 2^-53 and S = x^2 + y^2 (real), each rounding to double is
// within a factor (1 +- u) near 256, and a product in the subnormal range is
// off by at most 2^-1075 absolutely, so
//   d >= (1 - u)^2 S - 2^-1073.
// If d <= kSurelyInside = 256 - 2^-40, then
//   S <= (256 - 2^-40) / (1 - u)^2 + 2^-1072 < 256 - 2^-40 + 2^-43 < 256 - 2^-41,
// and the extended sum, within a factor (1 + 2^-64)^2 of S, stays below
// 256 - 2^-41 + 2^-54 < 256: not escaped, v need not be known. (A NaN
// estimate compares false, so it goes the exact way, where a NaN v does not
// escape either; an overflow to infinity goes the exact way as well.)
// Above kSurelyInside (the 32 doubles below 256, 256 itself, and every escape:
// about once an orbit) the exact extended sum decides, unless the estimate
// is above kSurelyOutside = 256 + 2^-40: then, as d <= (1 + u)^2 S + 2^-1073,
//   S > (256 + 2^-40 - 2^-1073) / (1 + u)^2 > 256 + 2^-41,
// and the extended sum, within a factor (1 - 2^-64)^2 of S, is above
// 256 + 2^-41 - 2^-54 > 256 + 2^-45: escaped (an infinite estimate too: the
// extended sum does not overflow, its store does).
#pragma once

// The largest double estimate that proves the orbit is still inside.
constexpr double kSurelyInside = 256.0 - 0x1p-40;
// The smallest double estimate above which the orbit has surely escaped.
constexpr double kSurelyOutside = 256.0 + 0x1p-40;

// The double estimate of the squared distance; with -ffp-contract=off the
// products are rounded before the sum, as the bound assumes (a fused form
// would only be closer).
inline double estimated_squared_distance(double x, double y) { return x * x + y * y; }
