// The batches of single expressions by the AVX-512 form (compiled with -mavx512f
// -mfma, called only where the processor has both).
#if defined(__x86_64__) && defined(__AVX512F__) && defined(__FMA__)

#include "fractal/kernel_portable_avx512.hpp"
#include "support/portable_batches.hpp"

namespace portable::simd {

int batch_avx512(Expression what, const double* const* in, double* out, int n, bool careful_only) {
  return batch_of<Avx512>(what, in, out, n, careful_only);
}

}  // namespace portable::simd

#endif
