// The vector trait of the portable kernel in WebAssembly: two doubles per
// 128-bit SIMD register (-msimd128), without a fused multiply-add.
//
// WebAssembly has no multiply-add that is sure to round once (the relaxed
// one may round twice), so here fma(a, b, c) is a b then + c, two
// roundings, and the product's exact error comes from splitting the factors
// (Veltkamp, Dekker). Where the tiers rely on what FMA gave them, this is
// what holds instead (the tiers take their choices from kFusedMultiplyAdd and
// kExactSumHighest):
//
// two_product(a, b): h = fl(a b); a = ah + al, b = bh + bl with ah = fl(C a)
// - fl(fl(C a) - a), C = 2^27 + 1, al = a - ah (Veltkamp's split: exact, ah
// and al of at most 26 significant bits each, the sign of al taking the 53rd,
// in round to nearest whenever C a does not overflow, |a| < 2^996); then
//   l = ((fl(ah bh) - h) + fl(ah bl) + fl(al bh)) + fl(al bl)
// is a b - h exactly (Dekker's product): the four partial products have at
// most 52 bits and are exact, and each partial sum is a multiple of the last
// place of al bl and below 2^53 of it. Both need every partial product above
// the subnormals, which holds for |a b| >= 2^-969. Outside that:
// - a factor of 2^996 or more: C a overflows, ah is inf - inf, l a NaN. The
//   quick tier's residual is then a NaN, which its comparison counts as
//   unsure; the careful tier counts a NaN rest (t or w of round64) as hard.
// - a product below 2^-969: l may be off by a few 2^-1075 (an FMA's error
//   term is off by at most half of one). The quick tier's bound adds 2^-1000
//   for that. The careful tier counts every result below 2^-900 as hard, and
//   also every product a c.h below 2^-900 of a careful pair, whatever the sum
//   with its rest gives: a wrong rest may cancel it to an exact zero, which
//   would pass as exact (the stress cases found h/2 = 2^-1074 times -0.5 so).
//   Above that the product a c.r (c.r a multiple of 2^-63 of c.h) is above
//   2^-966, in the range where the split is exact.
//
// The quick predictor c (kFusedMultiplyAdd false): x + p a = s + t + l
// exactly (two_sum of x and h, the product's l), and c = fl(s + u) with
// u = fl(t + l), the nearest double but for a rare double rounding; the
// residual r = fl(fl(s - c) + u) as before. With |t| <= 2^-53 |s|,
// |l| <= 2^-53 |h|, |u| <= 2^-53 (|c| + |h|)(1 + 2^-51) and |s - c| <= |u| +
// 2^-53 |c| (1 + 2^-52) <= 2^-52 (|c| + |h|)(1 + 2^-51), the three roundings
// of r add at most 2^-53 (|s - c| + |t + l| + |fl(s - c) + u|)
// <= 3 2^-105 (|c| + |h|)(1 + 2^-50) < 2^-103 (|c| + |h|): the same bound as
// with FMA, which the 2^-100 of kEpsScale covers. A c that is not the nearest
// double only makes |r| larger, and the lane unsure. The tie case still holds:
// with l = 0, u = t, c = fl(s + t) = fl(x + h) = s and r = t exactly.
//
// The error bounds (eps) as a multiply, then an add: fl(fl(A k) + 2^-1000)
// for A = fl(|h| + |c|) is at least (1 - 2^-51) of the bound with exact
// arithmetic, short by at most 2^-115 A, well inside the 2^-100 A of slack
// beside the 2^-103 A above (likewise the corrector's size, a multiply and two
// adds: 2^-114.7 of it). The corrector's rest ml = fl(fl(h/2 gl) + mg) rounds
// once more than fma(h/2, gl, mg): by at most 2^-53 |h/2 gl| <= 2^-106 |h/2|
// (|g| + |d|)(1 + 2^-51), below 2^-105.9 of the size the corrector's bound
// is made of; with the 2^-103 and 2^-113 the quick tier counts that stays
// below 2^-102.6 of it, inside the 2^-100.
//
// Where a sum is settled without a bound (exact_sum), nothing rounds that
// FMA would have rounded differently: with p a power of two p a is exact and
// fl(fl(p a) + x) = fl(p a + x); with h/2 one, m = h/2 g is exact and its
// rest is 0. But the corrector's g may exceed e, ef and a up to 4 times, so
// its split must not overflow: the terms are held below kExactSumHighest =
// 2^990 (g below 2^993). A predictor lane that exact_sum leaves open takes
// the value the quick predictor checked (with FMA the two are the same).
#pragma once

#if defined(__wasm_simd128__)

#include <wasm_simd128.h>

#include <cstdint>

namespace portable::simd {

struct Wasm {
  using D = v128_t;
  using M = v128_t;  // all ones in a lane that is set
  static constexpr int kWidth = 2;
  static constexpr bool kFusedMultiplyAdd = false;
  static constexpr double kExactSumHighest = 0x1p990;

  static D set1(double d) { return wasm_f64x2_splat(d); }
  static D zero() { return wasm_f64x2_splat(0.0); }
  static D load(const double* p) { return wasm_v128_load(p); }
  static void store(double* p, D a) { wasm_v128_store(p, a); }
  static D add(D a, D b) { return wasm_f64x2_add(a, b); }
  static D sub(D a, D b) { return wasm_f64x2_sub(a, b); }
  static D mul(D a, D b) { return wasm_f64x2_mul(a, b); }
  // a b + c and a b - c, rounded twice (see above).
  static D fma(D a, D b, D c) { return wasm_f64x2_add(wasm_f64x2_mul(a, b), c); }
  static D fms(D a, D b, D c) { return wasm_f64x2_sub(wasm_f64x2_mul(a, b), c); }
  // Veltkamp's split: a = hi + lo, each of at most 26 significant bits.
  static void split(D a, D& hi, D& lo) {
    const D c = wasm_f64x2_mul(a, wasm_f64x2_splat(134217729.0));  // 2^27 + 1
    hi = wasm_f64x2_sub(c, wasm_f64x2_sub(c, a));
    lo = wasm_f64x2_sub(a, hi);
  }
  // a b = h + l exactly (Dekker), within the range above.
  static void two_product(D a, D b, D& h, D& l) {
    h = wasm_f64x2_mul(a, b);
    D ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    l = wasm_f64x2_sub(wasm_f64x2_mul(ah, bh), h);
    l = wasm_f64x2_add(l, wasm_f64x2_mul(ah, bl));
    l = wasm_f64x2_add(l, wasm_f64x2_mul(al, bh));
    l = wasm_f64x2_add(l, wasm_f64x2_mul(al, bl));
  }
  static D div(D a, D b) { return wasm_f64x2_div(a, b); }
  static D max(D a, D b) { return wasm_f64x2_max(a, b); }
  static D min(D a, D b) { return wasm_f64x2_min(a, b); }
  // 2^E for a in [2^E, 2^(E+1)), of either sign; 0 for zero and subnormals,
  // infinity for infinities and NaNs.
  static D exponent_of(D a) { return wasm_v128_and(a, wasm_i64x2_const_splat(0x7ff0000000000000)); }
  static M le(D a, D b) { return wasm_f64x2_le(a, b); }
  // One kind of unit does both.
  static D add_on_fma(D a, D b) { return wasm_f64x2_add(a, b); }
  static D sub_on_fma(D a, D b) { return wasm_f64x2_sub(a, b); }
  static D abs(D a) { return wasm_f64x2_abs(a); }
  // The double whose bits are those of a's exponent field plus offset.
  static D with_exponent_of(D a, int64_t offset) {
    return wasm_i64x2_add(wasm_v128_and(a, wasm_i64x2_const_splat(0x7ff0000000000000)),
                          wasm_i64x2_splat(offset));
  }
  static M no_fraction(D a) {
    return wasm_i64x2_eq(wasm_v128_and(a, wasm_i64x2_const_splat(0x000fffffffffffff)),
                         wasm_i64x2_const_splat(0));
  }
  static M sign_differs(D a, D b) {
    return wasm_i64x2_lt(wasm_v128_xor(a, b), wasm_i64x2_const_splat(0));
  }
  static M mnot(M a) { return wasm_v128_not(a); }
  static M eq(D a, D b) { return wasm_f64x2_eq(a, b); }
  static M ne(D a, D b) { return wasm_f64x2_ne(a, b); }  // true for NaN
  static M lt(D a, D b) { return wasm_f64x2_lt(a, b); }
  static M gt(D a, D b) { return wasm_f64x2_gt(a, b); }
  static M ge(D a, D b) { return wasm_f64x2_ge(a, b); }
  static M not_lt(D a, D b) { return wasm_v128_not(wasm_f64x2_lt(a, b)); }  // true for NaN
  static M not_gt(D a, D b) { return wasm_v128_not(wasm_f64x2_gt(a, b)); }  // true for NaN
  static M not_le(D a, D b) { return wasm_v128_not(wasm_f64x2_le(a, b)); }
  static M mor(M a, M b) { return wasm_v128_or(a, b); }
  static M mand(M a, M b) { return wasm_v128_and(a, b); }
  static M andnot(M a, M b) { return wasm_v128_andnot(b, a); }  // b and not a
  static M no_lanes() { return wasm_i64x2_const_splat(0); }
  static D select(M m, D a, D b) { return wasm_v128_bitselect(a, b, m); }
  static bool all(M m) { return wasm_i64x2_all_true(m); }
  static bool any(M m) { return wasm_v128_any_true(m); }
  static unsigned lane_bits(M m) { return static_cast<unsigned>(wasm_i64x2_bitmask(m)); }
};

}  // namespace portable::simd

#endif
