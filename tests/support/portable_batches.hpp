// The portable kernel's vector tiers one expression at a time, over arrays
// of inputs, for any vector trait V: what the stress test and the unit tests
// compare with the exact emulation and the references.
#pragma once

#include <cstdint>

#include "fractal/kernel_portable_row.hpp"

namespace portable::simd {

enum class Expression { kStart, kPredictor, kCorrector, kDistance };

// in[] holds the input arrays in the order of the exact_* function's
// parameters (start: lo, k, d); returns how many lanes took the exact path.
// careful_only: without the quick tier.
int batch_avx512(Expression what, const double* const* in, double* out, int n, bool careful_only);
int batch_avx2(Expression what, const double* const* in, double* out, int n, bool careful_only);
int batch_neon(Expression what, const double* const* in, double* out, int n, bool careful_only);

// Loads kW inputs from i on, zeros past n.
template <class V>
typename V::D load_part(const double* p, int i, int n) {
  alignas(64) double lanes[V::kWidth] = {};
  for (int l = 0; l < V::kWidth && i + l < n; ++l) lanes[l] = p[i + l];
  return V::load(lanes);
}

// One expression over arrays of inputs.
template <class V>
int batch_of(Expression what, const double* const* in, double* out, int n, bool careful_only) {
  using Q = QuickTier<V>;
  using C = CarefulTier<V>;
  using D = typename V::D;
  using M = typename V::M;
  auto arg = [&](int a, int i) { return load_part<V>(in[a], i, n); };
  // Each lane has steps of its own: the lanes whose step is a power of two
  // (as is_power_of_two says) are also tried the way the rows try them.
  auto power_of_two = [](D step) {
    const D size = V::abs(step);
    return V::mand(V::no_fraction(step),
                   V::mand(V::ge(size, V::set1(0x1p-900)), V::lt(size, V::set1(0x1p900))));
  };
  switch (what) {
    case Expression::kStart:
    case Expression::kPredictor:
      // lo + k d is x + p a with a whole-number p.
      return batch<V>(
          n, out,
          [&](int i, M& hard) -> D {
            const D x = arg(0, i), p = arg(1, i), a = arg(2, i);
            M sure = V::no_lanes(), unsure = V::no_lanes();
            const D settled = Q::power_of_two_predictor(x, p, a, sure);
            const D c = Q::quick_predictor(x, p, a, unsure);
            // As the rows take them: the value exact_sum settled, else the
            // quick predictor's (the same where the trait has FMA).
            const M exact = V::mand(power_of_two(p), sure);
            hard = V::mor(hard, V::andnot(exact, unsure));
            return V::select(exact, settled, c);
          },
          [&](int i, M& hard) -> D { return C::predictor(arg(0, i), arg(1, i), arg(2, i), hard); },
          [&](int i) {
            return what == Expression::kStart
                       ? exact_start(in[0][i], static_cast<int32_t>(in[1][i]), in[2][i])
                       : exact_predictor(in[0][i], in[1][i], in[2][i]);
          },
          careful_only);
    case Expression::kCorrector:
      return batch<V>(
          n, out,
          [&](int i, M& hard) -> D {
            const D x = arg(0, i), half_h = arg(1, i), e = arg(2, i), ef = arg(3, i), a = arg(4, i);
            D lowest, highest;
            Q::exact_sum_range(V::abs(half_h), lowest, highest);
            const M sure =
                Q::corrector_exact(x, V::div(V::set1(1.0), half_h), e, ef, a, lowest, highest);
            M unsure = V::no_lanes();
            const D c = Q::quick_corrector(x, half_h, e, ef, a, unsure);
            hard = V::mor(hard, V::andnot(V::mand(power_of_two(half_h), sure), unsure));
            return c;
          },
          [&](int i, M& hard) -> D {
            return C::corrector(arg(0, i), arg(1, i), arg(2, i), arg(3, i), arg(4, i), hard);
          },
          [&](int i) { return exact_corrector(in[0][i], in[1][i], in[2][i], in[3][i], in[4][i]); },
          careful_only);
    case Expression::kDistance:
      return batch<V>(
          n, out, [&](int i, M& hard) -> D { return C::distance(arg(0, i), arg(1, i), hard); },
          [&](int i, M& hard) -> D { return C::distance(arg(0, i), arg(1, i), hard); },
          [&](int i) { return exact_distance(in[0][i], in[1][i]); }, careful_only);
  }
  return 0;
}

}  // namespace portable::simd
