// What a vector of doubles must offer the portable kernel's vector tiers
// (kernel_portable_quick.hpp, kernel_portable_careful.hpp,
// kernel_portable_row.hpp): one trait struct per instruction set
// (kernel_portable_avx512.hpp, kernel_portable_avx2.hpp,
// kernel_portable_neon.hpp, kernel_portable_wasm.hpp), all static members.
//
// D is kWidth doubles, M a mask of as many lanes (a vector of lane-wide
// masks, or the bits of a mask register). The arithmetic is IEEE
// double, rounded to nearest, with these exceptions to plain operations:
// - two_product(a, b, h, l): h = fl(a b) and l the exact rest, a b = h + l.
//   With FMA that is fms(a, b, h); a set without it supplies its own (the
//   splitting of Veltkamp and Dekker).
// - fma(a, b, c), fms(a, b, c): a b + c and a b - c. The quick tier's
//   results are judged by their exact residuals, so an fma rounded twice
//   only makes a lane unsure more often, except where the factors' product
//   is exact (p or h/2 a power of two), where both forms agree.
// - kFusedMultiplyAdd: whether fma and fms round once. Where they round twice
//   (WebAssembly, kernel_portable_wasm.hpp) the quick predictor forms its value
//   from the exact parts instead, and the careful tier counts a NaN rest (an
//   overflowed split) as hard.
// - kExactSumHighest: the largest binade of a term exact_sum may settle in
//   the corrector (2^1000; lower where two_product overflows earlier).
// - add_on_fma, sub_on_fma: a + b and a - b, free to run on another unit.
// - exponent_of(a): 2^E for a in [2^E, 2^(E+1)) of either sign, 0 for zero
//   and subnormals, infinity for infinities and NaNs; with_exponent_of(a, k):
//   the double whose bits are a's exponent field plus k; no_fraction(a): the
//   lanes whose fraction bits are all zero.
// - comparisons are ordered (false for NaN) except the not_* ones.
#pragma once

#include <concepts>
#include <cstdint>

namespace portable::simd {

template <class V>
concept VectorTrait = requires(typename V::D a, typename V::M m, double* p, double& d,
                               typename V::D& out) {
  { V::kWidth } -> std::convertible_to<int>;
  { V::set1(d) } -> std::same_as<typename V::D>;
  { V::zero() } -> std::same_as<typename V::D>;
  { V::load(p) } -> std::same_as<typename V::D>;
  V::store(p, a);
  { V::add(a, a) } -> std::same_as<typename V::D>;
  { V::sub(a, a) } -> std::same_as<typename V::D>;
  { V::mul(a, a) } -> std::same_as<typename V::D>;
  { V::div(a, a) } -> std::same_as<typename V::D>;
  { V::fma(a, a, a) } -> std::same_as<typename V::D>;
  { V::fms(a, a, a) } -> std::same_as<typename V::D>;
  V::two_product(a, a, out, out);
  { V::add_on_fma(a, a) } -> std::same_as<typename V::D>;
  { V::sub_on_fma(a, a) } -> std::same_as<typename V::D>;
  { V::max(a, a) } -> std::same_as<typename V::D>;
  { V::min(a, a) } -> std::same_as<typename V::D>;
  { V::abs(a) } -> std::same_as<typename V::D>;
  { V::exponent_of(a) } -> std::same_as<typename V::D>;
  { V::with_exponent_of(a, int64_t{0}) } -> std::same_as<typename V::D>;
  { V::no_fraction(a) } -> std::same_as<typename V::M>;
  { V::eq(a, a) } -> std::same_as<typename V::M>;
  { V::ne(a, a) } -> std::same_as<typename V::M>;
  { V::lt(a, a) } -> std::same_as<typename V::M>;
  { V::le(a, a) } -> std::same_as<typename V::M>;
  { V::gt(a, a) } -> std::same_as<typename V::M>;
  { V::ge(a, a) } -> std::same_as<typename V::M>;
  { V::not_lt(a, a) } -> std::same_as<typename V::M>;
  { V::not_gt(a, a) } -> std::same_as<typename V::M>;
  { V::not_le(a, a) } -> std::same_as<typename V::M>;
  { V::mor(m, m) } -> std::same_as<typename V::M>;
  { V::mand(m, m) } -> std::same_as<typename V::M>;
  { V::andnot(m, m) } -> std::same_as<typename V::M>;
  { V::mnot(m) } -> std::same_as<typename V::M>;
  { V::no_lanes() } -> std::same_as<typename V::M>;
  { V::select(m, a, a) } -> std::same_as<typename V::D>;
  { V::all(m) } -> std::same_as<bool>;
  { V::any(m) } -> std::same_as<bool>;
  { V::lane_bits(m) } -> std::same_as<unsigned>;
};

}  // namespace portable::simd
