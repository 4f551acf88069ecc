// The quick portable kernel on x86-64: four orbits per AVX2 register, with FMA.
// Compiled with -mavx2 -mfma (CMakeLists.txt); called only when the processor
// has both (kernel_portable_vector.cpp).
#if defined(__x86_64__) && defined(__AVX2__) && defined(__FMA__)

#include "fractal/kernel_portable_avx2.hpp"
#include "fractal/kernel_portable_row.hpp"
#include "fractal/kernel_portable_vector.hpp"

namespace portable::simd {

void rows_avx2(const RenderView& view, const int32_t* rows, int32_t row_count, int32_t k_begin,
               int32_t count, int16_t* out, const std::atomic<bool>* cancelled) {
  row_pieces<Avx2, kAvx2Vectors>(view, rows, row_count, k_begin, count, out, cancelled);
}

}  // namespace portable::simd

#endif
