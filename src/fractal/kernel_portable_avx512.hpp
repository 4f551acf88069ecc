// The vector trait of the portable kernel on x86-64 processors with AVX-512:
// eight doubles per register, with FMA, and a mask register of eight bits.
// Only for code compiled with -mavx512f -mfma and run where the processor has
// them (kernel_portable_vector.cpp asks it).
#pragma once

#if defined(__x86_64__) && defined(__AVX512F__) && defined(__FMA__)

#include <immintrin.h>

#include <cstdint>

namespace portable::simd {

struct Avx512 {
  using D = __m512d;
  using M = __mmask8;  // bit i for lane i
  static constexpr int kWidth = 8;
  static constexpr bool kFusedMultiplyAdd = true;
  static constexpr double kExactSumHighest = 0x1p1000;

  static D set1(double d) { return _mm512_set1_pd(d); }
  static D zero() { return _mm512_setzero_pd(); }
  static D load(const double* p) { return _mm512_load_pd(p); }
  static void store(double* p, D a) { _mm512_store_pd(p, a); }
  static D add(D a, D b) { return _mm512_add_pd(a, b); }
  static D sub(D a, D b) { return _mm512_sub_pd(a, b); }
  static D mul(D a, D b) { return _mm512_mul_pd(a, b); }
  static D fma(D a, D b, D c) { return _mm512_fmadd_pd(a, b, c); }  // a b + c, rounded once
  static D fms(D a, D b, D c) { return _mm512_fmsub_pd(a, b, c); }  // a b - c, rounded once
  // a b = h + l exactly (l is the product's rounding error).
  static void two_product(D a, D b, D& h, D& l) {
    h = _mm512_mul_pd(a, b);
    l = _mm512_fmsub_pd(a, b, h);
  }
  static D div(D a, D b) { return _mm512_div_pd(a, b); }
  // The masked forms with every lane set: the plain ones make the compiler
  // warn of their undefined source operand.
  static D max(D a, D b) { return _mm512_maskz_max_pd(0xff, a, b); }
  static D min(D a, D b) { return _mm512_maskz_min_pd(0xff, a, b); }
  // 2^E for a in [2^E, 2^(E+1)), of either sign; 0 for zero and subnormals,
  // infinity for infinities and NaNs.
  static D exponent_of(D a) {
    return _mm512_castsi512_pd(
        _mm512_and_si512(_mm512_castpd_si512(a), _mm512_set1_epi64(0x7ff0000000000000)));
  }
  // a + b and a - b, rounded as add and sub round (a 1 + b is exact before
  // its one rounding), but done by the multiply-add units.
  static D add_on_fma(D a, D b) { return _mm512_fmadd_pd(a, _mm512_set1_pd(1.0), b); }
  static D sub_on_fma(D a, D b) { return _mm512_fnmadd_pd(b, _mm512_set1_pd(1.0), a); }
  static D abs(D a) { return _mm512_abs_pd(a); }
  // The double whose bits are those of a's exponent field plus offset.
  static D with_exponent_of(D a, int64_t offset) {
    const __m512i e =
        _mm512_and_si512(_mm512_castpd_si512(a), _mm512_set1_epi64(0x7ff0000000000000));
    return _mm512_castsi512_pd(_mm512_add_epi64(e, _mm512_set1_epi64(offset)));
  }
  static M no_fraction(D a) {
    return _mm512_testn_epi64_mask(_mm512_castpd_si512(a), _mm512_set1_epi64(0x000fffffffffffff));
  }
  static M eq(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
  static M ne(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_NEQ_UQ); }
  static M lt(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
  static M le(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ); }
  static M gt(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
  static M ge(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_GE_OQ); }
  static M not_lt(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_NLT_UQ); }  // true for NaN
  static M not_gt(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_NGT_UQ); }  // true for NaN
  static M not_le(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_NLE_UQ); }
  static M mor(M a, M b) { return static_cast<M>(a | b); }
  static M mand(M a, M b) { return static_cast<M>(a & b); }
  static M andnot(M a, M b) { return static_cast<M>(~a & b); }  // b and not a
  static M mnot(M a) { return static_cast<M>(~a); }
  static M no_lanes() { return 0; }
  static D select(M m, D a, D b) { return _mm512_mask_blend_pd(m, b, a); }
  static bool all(M m) { return m == 0xff; }
  static bool any(M m) { return m != 0; }
  static unsigned lane_bits(M m) { return m; }
};

}  // namespace portable::simd

#endif
