// The batches of single expressions by the AVX2 form (compiled with -mavx2
// -mfma, called only where the processor has both).
#if defined(__x86_64__) && defined(__AVX2__) && defined(__FMA__)

#include "fractal/kernel_portable_avx2.hpp"
#include "support/portable_batches.hpp"

namespace portable::simd {

int batch_avx2(Expression what, const double* const* in, double* out, int n, bool careful_only) {
  return batch_of<Avx2>(what, in, out, n, careful_only);
}

}  // namespace portable::simd

#endif
