// The entry points of the vector forms of the portable kernel, each built
// only where its instructions exist (kernel_portable_avx2.cpp,
// kernel_portable_neon.cpp), and the batches of single expressions the
// stress test checks.
#pragma once

#include <cstdint>

#include "fractal/kernel.hpp"

namespace portable::simd {

enum class Expression { kStart, kPredictor, kCorrector, kDistance };

// in[] holds the input arrays in the order of the exact_* function's
// parameters (start: lo, k, d); returns how many lanes took the exact path.
// careful_only: without the quick tier.
int batch_avx2(Expression what, const double* const* in, double* out, int n, bool careful_only);
int batch_neon(Expression what, const double* const* in, double* out, int n, bool careful_only);

void row_avx2(const RenderView& view, int32_t j, int32_t k_begin, int32_t count, int16_t* out);
void row_neon(const RenderView& view, int32_t j, int32_t k_begin, int32_t count, int16_t* out);

}  // namespace portable::simd
