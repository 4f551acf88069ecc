// The quick portable kernel on x86-64: four orbits per AVX2 register, with FMA.
// Compiled with -mavx2 -mfma (CMakeLists.txt); called only when the processor
// has both (kernel_portable_vector.cpp).
#if defined(__x86_64__) && defined(__AVX2__) && defined(__FMA__)

#include "fractal/kernel_portable_avx2.hpp"
#include "fractal/kernel_portable_row.hpp"
#include "fractal/kernel_portable_vector.hpp"

namespace portable::simd {

void row_avx2(const RenderView& view, int32_t j, int32_t k_begin, int32_t count, int16_t* out) {
  // Six vectors of four lanes: 4 to 12 measure alike (bench/README.md).
  row<Avx2, 6>(view, j, k_begin, count, out);
}

}  // namespace portable::simd

#endif
