// The vector trait of the portable kernel on x86-64: four doubles per AVX2
// register, with FMA. Only for code compiled with -mavx2 -mfma and run where
// the processor has both (kernel_portable_vector.cpp asks it).
#pragma once

#if defined(__x86_64__) && defined(__AVX2__) && defined(__FMA__)

#include <immintrin.h>

#include <cstdint>

namespace portable::simd {

struct Avx2 {
  using D = __m256d;
  using M = __m256d;  // all ones in a lane that is set
  static constexpr int kWidth = 4;
  static constexpr bool kFusedMultiplyAdd = true;
  static constexpr double kExactSumHighest = 0x1p1000;

  static D set1(double d) { return _mm256_set1_pd(d); }
  static D zero() { return _mm256_setzero_pd(); }
  static D load(const double* p) { return _mm256_load_pd(p); }
  static void store(double* p, D a) { _mm256_store_pd(p, a); }
  static D add(D a, D b) { return _mm256_add_pd(a, b); }
  static D sub(D a, D b) { return _mm256_sub_pd(a, b); }
  static D mul(D a, D b) { return _mm256_mul_pd(a, b); }
  static D fma(D a, D b, D c) { return _mm256_fmadd_pd(a, b, c); }  // a b + c, rounded once
  static D fms(D a, D b, D c) { return _mm256_fmsub_pd(a, b, c); }  // a b - c, rounded once
  // a b = h + l exactly (l is the product's rounding error).
  static void two_product(D a, D b, D& h, D& l) {
    h = _mm256_mul_pd(a, b);
    l = _mm256_fmsub_pd(a, b, h);
  }
  static D div(D a, D b) { return _mm256_div_pd(a, b); }
  static D max(D a, D b) { return _mm256_max_pd(a, b); }
  static D min(D a, D b) { return _mm256_min_pd(a, b); }
  // 2^E for a in [2^E, 2^(E+1)), of either sign; 0 for zero and subnormals,
  // infinity for infinities and NaNs.
  static D exponent_of(D a) {
    return _mm256_and_pd(a, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7ff0000000000000)));
  }
  static M le(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
  // a + b and a - b, rounded as add and sub round (a 1 + b is exact before
  // its one rounding), but done by the multiply-add units.
  static D add_on_fma(D a, D b) { return _mm256_fmadd_pd(a, _mm256_set1_pd(1.0), b); }
  static D sub_on_fma(D a, D b) { return _mm256_fnmadd_pd(b, _mm256_set1_pd(1.0), a); }
  static D abs(D a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
  // The double whose bits are those of a's exponent field plus offset.
  static D with_exponent_of(D a, int64_t offset) {
    const __m256i e = _mm256_castpd_si256(
        _mm256_and_pd(a, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7ff0000000000000))));
    return _mm256_castsi256_pd(_mm256_add_epi64(e, _mm256_set1_epi64x(offset)));
  }
  static M no_fraction(D a) {
    const __m256i f =
        _mm256_and_si256(_mm256_castpd_si256(a), _mm256_set1_epi64x(0x000fffffffffffff));
    return _mm256_castsi256_pd(_mm256_cmpeq_epi64(f, _mm256_setzero_si256()));
  }
  static M sign_differs(D a, D b) {
    return _mm256_castsi256_pd(
        _mm256_cmpgt_epi64(_mm256_setzero_si256(), _mm256_castpd_si256(_mm256_xor_pd(a, b))));
  }
  static M mnot(M a) { return _mm256_xor_pd(a, _mm256_castsi256_pd(_mm256_set1_epi64x(-1))); }
  static M eq(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
  static M ne(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_NEQ_UQ); }
  static M lt(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  static M gt(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
  static M ge(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
  static M not_lt(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_NLT_UQ); }  // true for NaN
  static M not_gt(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_NGT_UQ); }  // true for NaN
  static M not_le(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_NLE_UQ); }
  static M mor(M a, M b) { return _mm256_or_pd(a, b); }
  static M mand(M a, M b) { return _mm256_and_pd(a, b); }
  static M andnot(M a, M b) { return _mm256_andnot_pd(a, b); }  // b and not a
  static M no_lanes() { return _mm256_setzero_pd(); }
  static D select(M m, D a, D b) { return _mm256_blendv_pd(b, a, m); }
  static bool all(M m) { return _mm256_movemask_pd(m) == 0xf; }
  static bool any(M m) { return _mm256_movemask_pd(m) != 0; }
  static unsigned lane_bits(M m) { return static_cast<unsigned>(_mm256_movemask_pd(m)); }
};

}  // namespace portable::simd

#endif
