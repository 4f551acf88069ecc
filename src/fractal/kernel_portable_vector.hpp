// The entry points of the vector forms of the portable kernel, each built
// only where its instructions exist (kernel_portable_avx2.cpp,
// kernel_portable_neon.cpp, kernel_portable_wasm.cpp), and the choice among
// them.
#pragma once

#include <cstdint>

#include "fractal/kernel.hpp"

namespace portable {

// Whether this build has the AVX2 form and this processor runs it (asked of
// the processor once).
bool have_avx2();

// Row of the portable kernel by the quick form this processor has; false
// (nothing written) when it has none.
bool row_vector(const RenderView& view, int32_t j, int32_t k_begin, int32_t count, int16_t* out);

namespace simd {

void row_avx2(const RenderView& view, int32_t j, int32_t k_begin, int32_t count, int16_t* out);
void row_neon(const RenderView& view, int32_t j, int32_t k_begin, int32_t count, int16_t* out);
void row_wasm(const RenderView& view, int32_t j, int32_t k_begin, int32_t count, int16_t* out);

}  // namespace simd
}  // namespace portable
