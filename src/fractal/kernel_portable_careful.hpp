// The careful tier follows every rounding: an 80-bit value is held as a pair
// (h, r) of doubles whose exact sum is the value; h carries the leading 53
// bits, r the rest. Each extended operation forms its exact result as
// s + t + w (the trait's two-product, two-sum), with s the nearest double,
// |t| <= half an ulp of s and w far below; the 64-bit rounding is then
// s + (t rounded to the 64-bit grid of s), which the magic-constant trick does
// with ties to even. The store to double is the double sum h + r, which
// rounds once more, as the x87 store does.
//
// A careful lane is "hard" when this shortcut cannot be sure: t so close to
// a midpoint of the grid that w may decide, s a power of two (the grid may be
// the finer one below), a product that underflowed, or a magnitude outside
// [2^-900, 2^900] (where error terms could underflow, values overflow, or a
// NaN or infinity is involved). A hard lane's step is done again by the
// exact integer emulation; that happens about once in 2^40 operations on
// ordinary values, on orbits that decay below 2^-450, and on the constructed
// hard cases.
#pragma once

#include <cstdint>

#include "fractal/kernel_portable_error_free.hpp"

namespace portable::simd {

template <class V>
struct CarefulTier {
  using D = typename V::D;
  using M = typename V::M;
  using E = ErrorFree<V>;

  struct Pair {
    D h, r;
  };

  // The 64-bit rounding of s + t + w as the part to add to s; see the top of this file.
  // kExact: w is known to be 0, the value s + t exactly.
  template <bool kExact>
  static inline D round64(D s, D t, D w, M& hard) {
    const D abs_s = V::abs(s);
    // 1.5 2^(E-11) has its last bit at 2^(E-63), the 64-bit grid of s; with
    // w = 0 the value is s + t and the trick's tie to even is the right one
    // (differences of doubles 12 binades apart tie often).
    const D magic = V::with_exponent_of(abs_s, -(int64_t{11} << 52) + (int64_t{1} << 51));
    const D r = V::sub(V::add(t, magic), magic);
    const M zero = V::eq(s, V::zero());
    M h = V::mor(V::not_le(abs_s, V::set1(0x1p900)),
                 V::andnot(zero, V::lt(abs_s, V::set1(0x1p-900))));
    if constexpr (kExact) {
      // Below a power of two the grid is twice as fine.
      h = V::mor(h, V::mand(V::no_fraction(s), V::ne(t, V::zero())));
    } else {
      const D half_q = V::with_exponent_of(abs_s, -(int64_t{64} << 52));
      const D margin = V::sub(half_q, V::abs(V::sub(t, r)));
      const D abs_w = V::abs(w);
      const M inexact = V::ne(w, V::zero());
      h = V::mor(h, V::mand(inexact, V::andnot(zero, V::not_gt(margin, V::add(abs_w, abs_w)))));
      h = V::mor(h, V::mand(V::no_fraction(s), V::mor(inexact, V::ne(t, V::zero()))));
    }
    if constexpr (!V::kFusedMultiplyAdd) {
      // A two-product by splitting gives a NaN rest where the split overflowed.
      h = V::mor(h, V::mor(V::ne(t, t), V::ne(w, w)));
    }
    hard = V::mor(hard, h);
    return V::select(zero, s, r);  // a zero keeps its sign: s + s
  }

  // R64(a b).
  static inline Pair product(D a, D b, M& hard) {
    D h, l;
    E::two_product(a, b, h, l);
    const M underflow =
        V::mand(V::eq(h, V::zero()), V::mand(V::ne(a, V::zero()), V::ne(b, V::zero())));
    hard = V::mor(hard, underflow);
    return {h, round64<true>(h, l, V::zero(), hard)};
  }

  // R64(x + c) for a double x and an 80-bit c.
  static inline Pair sum(D x, Pair c, M& hard) {
    D s1, e1, u, w, s, t;
    E::two_sum(x, c.h, s1, e1);
    E::two_sum(e1, c.r, u, w);
    E::two_sum(s1, u, s, t);
    s = V::select(V::eq(s, V::zero()), s1, s);  // an exact zero has the sign of x + c
    return {s, round64<false>(s, t, w, hard)};
  }

  // R64(a c) for a double a and an 80-bit c.
  static inline Pair product(D a, Pair c, M& hard) {
    D p1, q1, p2, q2;
    E::two_product(a, c.h, p1, q1);
    E::two_product(a, c.r, p2, q2);
    D u, w1, s, t;
    E::two_sum(q1, p2, u, w1);
    E::two_sum(p1, u, s, t);
    const M zero = V::eq(p1, V::zero());
    hard = V::mor(hard, V::mand(zero, V::mand(V::ne(a, V::zero()), V::ne(c.h, V::zero()))));
    if constexpr (!V::kFusedMultiplyAdd) {
      // A split product below 2^-900 may carry a wrong rest that cancels s
      // to an exact-looking zero (kernel_portable_wasm.hpp).
      hard = V::mor(hard, V::andnot(zero, V::lt(V::abs(p1), V::set1(0x1p-900))));
    }
    s = V::select(zero, p1, s);
    return {s, round64<false>(s, t, V::add(w1, q2), hard)};
  }

  // R64(a + b) for 80-bit a and b.
  static inline Pair sum(Pair a, Pair b, M& hard) {
    D s1, e1, u1, w1, u, w2, s, t;
    E::two_sum(a.h, b.h, s1, e1);
    E::two_sum(a.r, b.r, u1, w1);
    E::two_sum(e1, u1, u, w2);
    E::two_sum(s1, u, s, t);
    s = V::select(V::eq(s, V::zero()), s1, s);
    return {s, round64<false>(s, t, V::add(w1, w2), hard)};
  }

  static inline D store(Pair p) { return V::add(p.h, p.r); }

  // x + p a.
  static inline D predictor(D x, D p, D a, M& hard) {
    return store(sum(x, product(p, a, hard), hard));
  }

  // x + h/2 ((e - ef) + a).
  static inline D corrector(D x, D half_h, D e, D ef, D a, M& hard) {
    D s, t;
    E::two_diff(e, ef, s, t);
    const Pair difference{s, round64<true>(s, t, V::zero(), hard)};
    const Pair with_a = sum(a, difference, hard);
    return store(sum(x, product(half_h, with_a, hard), hard));
  }

  // x^2 + y^2.
  static inline D distance(D x, D y, M& hard) {
    return store(sum(product(x, x, hard), product(y, y, hard), hard));
  }

  // One step of the map from (x, y), as x87::map_step without the squared
  // distance, every rounding followed.
  static inline void careful_step(D& x, D& y, D half_h, D p, M& hard) {
    const D xy = V::mul(x, y);
    const D a = V::sub(x, xy);
    const D b = V::sub(xy, y);
    const D e = predictor(x, p, a, hard);
    const D f = predictor(y, p, b, hard);
    const D ef = V::mul(e, f);
    const D new_x = corrector(x, half_h, e, ef, a, hard);
    const D new_y = corrector(y, half_h, ef, f, b, hard);
    x = new_x;
    y = new_y;
  }
};

}  // namespace portable::simd
