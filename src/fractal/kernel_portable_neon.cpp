// The quick portable kernel on ARM64: two orbits per NEON register, with FMA.
#if defined(__aarch64__)

#include "fractal/kernel_portable_neon.hpp"
#include "fractal/kernel_portable_row.hpp"
#include "fractal/kernel_portable_vector.hpp"

namespace portable::simd {

void rows_neon(const RenderView& view, const int32_t* rows, int32_t row_count, int32_t k_begin,
               int32_t count, int16_t* out, const std::atomic<bool>* cancelled) {
  row_pieces<Neon, 8>(view, rows, row_count, k_begin, count, out, cancelled);
}

}  // namespace portable::simd

#endif
