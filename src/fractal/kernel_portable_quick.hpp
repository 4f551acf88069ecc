// The sure-or-not tier (quick_predictor, quick_corrector) computes the real
// value C of an expression to far better than the x87's precision and the
// double c next to it, and bounds by eps how far the x87's roundings to 64
// bits on the way (each within 2^-64 of its value) can move its result. When
// |C - c| + eps is below half the gap from c to its neighbours, the x87's
// extended result lies strictly inside the interval that rounds to c, so
// its store gives c whatever the intermediate roundings did. That fails
// about once in a thousand operations (the result within eps of a midpoint
// between doubles), for zero and tiny results, and for overflow and NaN.
// Where the steps p and h are powers of two, most expressions are settled
// before the bound is needed: a sum of terms within 2^9 of each other in
// size is exact in the x87 (exact_sum), and a tie is sure where every
// rounding before the last was exact.
//
// Where the tier is not sure of a lane it says so in the lane's `hard` bit;
// the careful tier (kernel_portable_careful.hpp) then takes the step again.
#pragma once

#include <cstdint>

#include "fractal/kernel_portable_error_free.hpp"

namespace portable::simd {

template <class V>
struct QuickTier {
  using D = typename V::D;
  using M = typename V::M;
  using E = ErrorFree<V>;

  //
  // Half the smaller gap from c to a neighbour: |c| (1 - 2^-53) is in the
  // binade below exactly when |c| is a power of two, where the gap below is
  // half as wide. For zero, subnormal and tiny c the exponent arithmetic
  // gives 0 or a negative number.
  static inline D half_gap(D abs_c) {
    return V::with_exponent_of(V::mul(abs_c, V::set1(1.0 - 0x1p-53)), -(int64_t{53} << 52));
  }

  // The lanes where c is not surely the x87's result: the real value is
  // c + r, and the x87's result is within eps of it. eps is the bound on the
  // x87's roundings (2^-64 of the magnitudes it is made of, below) scaled by
  // kEpsScale, whose 2^-100 more covers the error of r (below 2^-103 of the
  // same magnitudes) and the roundings of eps itself (below 2^-113); the sum
  // |r| + eps rounds upwards at most to half when it is below half. A zero, subnormal or tiny c
  // (half_gap 0 or negative), an infinite or NaN c and a NaN r all fail the comparison.
  static constexpr double kEpsScale = 0x1p-64 + 0x1p-100;
  static inline M unsure(D abs_r, D eps, D half) { return V::not_lt(V::add(abs_r, eps), half); }

  // The lanes whose terms (the binades top and bottom of the largest and
  // the smallest of them, powers of two) are less than 2^9 apart, all at
  // least `lowest` and at most `highest`. When the terms of a sum are each a
  // double (after an exact scaling by a power of two) and the largest is less
  // than 2^9 times the smallest, every partial sum of at most four of them is
  // a multiple of the smallest one's last place (2^-52 of its binade) and
  // below 2^11 times the largest one's binade, so it fits in 64 bits: every
  // rounding of the x87 on the way is exact, its result is the real value,
  // and its store rounds that once, as an exact computation in double does.
  // With lowest >= 2^-900 nothing underflows, with highest <= 2^1000 nothing
  // overflows; zeros, subnormals (binade 0), infinities and NaNs (binade
  // infinity) fail.
  static inline M exact_sum(D top, D bottom, D lowest, D highest) {
    return V::mand(V::mand(V::le(top, V::mul(bottom, V::set1(0x1p9))), V::ge(bottom, lowest)),
                   V::le(top, highest));
  }

  // One more case of the predictor is sure (a "tie"): the real value
  // exactly halfway between two doubles (|r| = half, 54 significant bits)
  // while the rounding before the last was exact and r was computed exactly.
  // The x87 then holds the real value itself, and its store rounds the tie
  // to even, as c was rounded.
  //
  // x + p a. The x87 rounds P = R64(p a) and D = R64(x + P), so
  //   |D - (x + p a)| <= 2^-64 (|p a| + |x + P|) <= 2^-64 (|h| + |c|) (1 + 2^-52),
  // h = fl(p a); 2^-1000 covers the absolute errors of
  // products that underflow (below 2^-1074 each), which matter only when
  // c is near 2^-950, where half is at most a few times 2^-1000 anyway.
  // A tie is sure when p a is a double (l = 0, and h not so small that l
  // may have underflowed): then c = s and r = t exactly.
  // kTies: look at ties (with p no power of two, p a is seldom a double).
  template <bool kTies = true>
  static inline D quick_predictor(D x, D p, D a, M& hard) {
    D h, l;
    E::two_product(p, a, h, l);  // p a = h + l
    D s, t;
    E::two_sum(x, h, s, t);  // x + h = s + t
    const D u = V::add(t, l);
    // Without a fused multiply-add, s + (t + l): see kernel_portable_wasm.hpp.
    const D c = V::kFusedMultiplyAdd ? V::fma(p, a, x) : V::add(s, u);
    const D r = V::add(V::sub(s, c), u);
    const D abs_c = V::abs(c);
    const D abs_h = V::abs(h);
    const D abs_r = V::abs(r);
    const D half = half_gap(abs_c);
    const D eps = V::fma(V::add(abs_h, abs_c), V::set1(kEpsScale), V::set1(0x1p-1000));
    M lanes = unsure(abs_r, eps, half);
    if constexpr (kTies) {
      const M tie = V::mand(V::mand(V::eq(abs_r, half), V::eq(l, V::zero())),
                            V::ge(abs_h, V::set1(0x1p-960)));
      lanes = V::andnot(tie, lanes);
    }
    hard = V::mor(hard, lanes);
    return c;
  }

  // x + p a for p a power of two: p a is a double, x + p a its sum rounded
  // once (fma), and `sure` the lanes where x and p a are less than 2^9 apart
  // (exact_sum); quick_predictor looks at the others.
  static inline D power_of_two_predictor(D x, D p, D a, M& sure) {
    const D bx = V::exponent_of(x);
    const D bh = V::exponent_of(V::mul(p, a));
    sure = exact_sum(V::max(bx, bh), V::min(bx, bh), V::set1(0x1p-900), V::set1(0x1p1000));
    return V::fma(p, a, x);
  }

  // x + h/2 ((e - ef) + a) as c + r exactly (up to the roundings of gl, ml
  // and lo, which the error bound below allows for), with the magnitudes
  // the bound is made of.
  struct CorrectorParts {
    D c, r, d, g;
  };
  static inline CorrectorParts corrector_parts(D x, D half_h, D e, D ef, D a) {
    D d, dt, g, gt, s, st;
    E::two_diff(e, ef, d, dt);    // e - ef = d + dt
    E::two_sum(d, a, g, gt);      // d + a = g + gt
    const D gl = V::add(gt, dt);  // (e - ef) + a = g + gl
    D m, mg;
    E::two_product(half_h, g, m, mg);  // h/2 (g + gl) = m + ml
    const D ml = V::fma(half_h, gl, mg);
    E::two_sum(x, m, s, st);      // x + m = s + st
    const D lo = V::add(st, ml);  // C = s + lo
    const D c = V::add(s, lo);
    return {c, V::add(V::sub(s, c), lo), d, g};
  }

  // The x87 rounds D1 = R64(e - ef), D2 = R64(D1 + a), D3 = R64(h/2 D2),
  // D4 = R64(x + D3); each rounding is within 2^-64 of its value, so with
  // A = |e - ef|, G = |e - ef + a| and C the real value
  //   |D4 - C| <= 2^-64 (|h/2| (A + 2 G) + |C|) (1 + 2^-60),
  // and A, G, |C| are |d|, |g|, |c| within a factor 1 + 2^-51; the same
  // 2^-1000 as the predictor's is added.
  static inline M corrector_unsure(const CorrectorParts& q, D abs_half_h) {
    const D abs_c = V::abs(q.c);
    const D abs_g = V::abs(q.g);
    const D size = V::fma(abs_half_h, V::add(V::add(V::abs(q.d), abs_g), abs_g), abs_c);
    const D eps = V::fma(size, V::set1(kEpsScale), V::set1(0x1p-1000));
    return unsure(V::abs(q.r), eps, half_gap(abs_c));
  }

  // With h/2 a power of two, C is the sum of four doubles, x and h/2 times
  // e, -ef and a: the lanes where exact_sum settles it (the binades compared
  // as those of x / (h/2), e, ef and a; lowest and highest from
  // exact_sum_range). There gl, ml and lo are exact as well, so c is C
  // rounded once.
  static inline M corrector_exact(D x, D inverse_half_h, D e, D ef, D a, D lowest, D highest) {
    const D be = V::exponent_of(e);
    const D bf = V::exponent_of(ef);
    const D ba = V::exponent_of(a);
    const D bx = V::mul(V::exponent_of(x), inverse_half_h);
    return exact_sum(V::max(V::max(be, bf), V::max(ba, bx)), V::min(V::min(be, bf), V::min(ba, bx)),
                     lowest, highest);
  }

  // The range for corrector_exact: 2^-900 and 2^1000 divided by |h/2| (the
  // scaled terms within exact_sum's range), but never 0 (a zero term must
  // fail) and never above 2^1000 (where the comparisons could overflow) or the
  // trait's kExactSumHighest (where its two-product could).
  static inline void exact_sum_range(D abs_half_h, D& lowest, D& highest) {
    lowest = V::max(V::div(V::set1(0x1p-900), abs_half_h), V::set1(0x1p-1022));
    highest = V::min(V::div(V::set1(0x1p1000), abs_half_h), V::set1(V::kExactSumHighest));
  }

  static inline D quick_corrector(D x, D half_h, D e, D ef, D a, M& hard) {
    const CorrectorParts q = corrector_parts(x, half_h, e, ef, a);
    hard = V::mor(hard, corrector_unsure(q, V::abs(half_h)));
    return q.c;
  }
};

}  // namespace portable::simd
