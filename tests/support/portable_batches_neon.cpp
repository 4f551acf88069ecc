// The batches of single expressions by the NEON form.
#if defined(__aarch64__)

#include "fractal/kernel_portable_neon.hpp"
#include "support/portable_batches.hpp"

namespace portable::simd {

int batch_neon(Expression what, const double* const* in, double* out, int n, bool careful_only) {
  return batch_of<Neon>(what, in, out, n, careful_only);
}

}  // namespace portable::simd

#endif
