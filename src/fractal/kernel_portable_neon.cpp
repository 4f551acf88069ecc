// The quick portable kernel on ARM64: two orbits per NEON register, with FMA.
#if defined(__aarch64__)

#include "fractal/kernel_portable_neon.hpp"
#include "fractal/kernel_portable_row.hpp"
#include "fractal/kernel_portable_vector.hpp"

namespace portable::simd {

void row_neon(const RenderView& view, int32_t j, int32_t k_begin, int32_t count, int16_t* out) {
  row<Neon, 8>(view, j, k_begin, count, out);
}

}  // namespace portable::simd

#endif
