// The vector trait of the portable kernel on ARM64: two doubles per NEON
// register, with FMA.
#pragma once

#if defined(__aarch64__)

#include <arm_neon.h>

#include <cstdint>

namespace portable::simd {

struct Neon {
  using D = float64x2_t;
  using M = uint64x2_t;  // all ones in a lane that is set
  static constexpr int kWidth = 2;
  static constexpr bool kFusedMultiplyAdd = true;
  static constexpr double kExactSumHighest = 0x1p1000;

  static D set1(double d) { return vdupq_n_f64(d); }
  static D zero() { return vdupq_n_f64(0.0); }
  static D load(const double* p) { return vld1q_f64(p); }
  static void store(double* p, D a) { vst1q_f64(p, a); }
  static D add(D a, D b) { return vaddq_f64(a, b); }
  static D sub(D a, D b) { return vsubq_f64(a, b); }
  static D mul(D a, D b) { return vmulq_f64(a, b); }
  static D fma(D a, D b, D c) { return vfmaq_f64(c, a, b); }             // a b + c, rounded once
  static D fms(D a, D b, D c) { return vfmaq_f64(vnegq_f64(c), a, b); }  // a b - c, rounded once
  // a b = h + l exactly (l is the product's rounding error).
  static void two_product(D a, D b, D& h, D& l) {
    h = vmulq_f64(a, b);
    l = vfmaq_f64(vnegq_f64(h), a, b);
  }
  static D div(D a, D b) { return vdivq_f64(a, b); }
  static D max(D a, D b) { return vmaxq_f64(a, b); }
  static D min(D a, D b) { return vminq_f64(a, b); }
  // 2^E for a in [2^E, 2^(E+1)), of either sign; 0 for zero and subnormals,
  // infinity for infinities and NaNs.
  static D exponent_of(D a) {
    return vreinterpretq_f64_u64(
        vandq_u64(vreinterpretq_u64_f64(a), vdupq_n_u64(0x7ff0000000000000)));
  }
  static M le(D a, D b) { return vcleq_f64(a, b); }
  // The adders and the multiply-add units are the same ones here.
  static D add_on_fma(D a, D b) { return vaddq_f64(a, b); }
  static D sub_on_fma(D a, D b) { return vsubq_f64(a, b); }
  static D abs(D a) { return vabsq_f64(a); }
  static D with_exponent_of(D a, int64_t offset) {
    const uint64x2_t e = vandq_u64(vreinterpretq_u64_f64(a), vdupq_n_u64(0x7ff0000000000000));
    return vreinterpretq_f64_s64(vaddq_s64(vreinterpretq_s64_u64(e), vdupq_n_s64(offset)));
  }
  static M no_fraction(D a) {
    return vceqzq_u64(vandq_u64(vreinterpretq_u64_f64(a), vdupq_n_u64(0x000fffffffffffff)));
  }
  static M mnot(M a) { return vreinterpretq_u64_u32(vmvnq_u32(vreinterpretq_u32_u64(a))); }
  static M sign_differs(D a, D b) {
    return vcltzq_s64(veorq_s64(vreinterpretq_s64_f64(a), vreinterpretq_s64_f64(b)));
  }
  static M eq(D a, D b) { return vceqq_f64(a, b); }
  static M ne(D a, D b) { return mnot(vceqq_f64(a, b)); }
  static M lt(D a, D b) { return vcltq_f64(a, b); }
  static M gt(D a, D b) { return vcgtq_f64(a, b); }
  static M ge(D a, D b) { return vcgeq_f64(a, b); }
  static M not_lt(D a, D b) { return mnot(vcltq_f64(a, b)); }  // true for NaN
  static M not_gt(D a, D b) { return mnot(vcgtq_f64(a, b)); }  // true for NaN
  static M not_le(D a, D b) { return mnot(vcleq_f64(a, b)); }
  static M mor(M a, M b) { return vorrq_u64(a, b); }
  static M mand(M a, M b) { return vandq_u64(a, b); }
  static M andnot(M a, M b) { return vbicq_u64(b, a); }  // b and not a
  static M no_lanes() { return vdupq_n_u64(0); }
  static D select(M m, D a, D b) { return vbslq_f64(m, a, b); }
  static bool all(M m) { return (vgetq_lane_u64(m, 0) & vgetq_lane_u64(m, 1)) == ~uint64_t{0}; }
  static bool any(M m) { return (vgetq_lane_u64(m, 0) | vgetq_lane_u64(m, 1)) != 0; }
  static unsigned lane_bits(M m) {
    return static_cast<unsigned>((vgetq_lane_u64(m, 0) & 1) | ((vgetq_lane_u64(m, 1) & 1) << 1));
  }
};

}  // namespace portable::simd

#endif
