// The error-free transformations the portable kernel's vector tiers are
// built from: a sum, a difference and a product as the nearest double and
// the exact rest. V is a vector trait (kernel_portable_trait.hpp).
#pragma once

#include <cmath>

namespace portable::simd {

// Whether d is a normal power of two (of either sign) above 2^-900: scaling
// by it is exact in the extended format and, above the subnormals, in double.
inline bool is_power_of_two(double d) {
  int exponent = 0;
  return std::frexp(d, &exponent) == (d < 0 ? -0.5 : 0.5) && std::fabs(d) >= 0x1p-900 &&
         std::isfinite(d);
}

template <class V>
struct ErrorFree {
  using D = typename V::D;

  // The error terms' sums and differences go to the multiply-add units
  // (V::add_on_fma), the others to the adders: the sums outnumber the
  // products three to one here, and the processor has as many units of
  // each kind.
  static inline void two_sum(D a, D b, D& s, D& t) {
    s = V::add(a, b);
    const D bb = V::sub(s, a);
    t = V::add_on_fma(V::sub_on_fma(a, V::sub_on_fma(s, bb)), V::sub(b, bb));
  }
  static inline void two_diff(D a, D b, D& s, D& t) {
    s = V::sub(a, b);
    const D bb = V::sub(s, a);
    t = V::sub_on_fma(V::sub_on_fma(a, V::sub_on_fma(s, bb)), V::add(b, bb));
  }

  // a b = h + l exactly: the trait's own (with FMA, or by splitting).
  static inline void two_product(D a, D b, D& h, D& l) { V::two_product(a, b, h, l); }
};

}  // namespace portable::simd
