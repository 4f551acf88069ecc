// Which quick implementations this build and processor have.
#include "fractal/kernel_portable_ops.hpp"

namespace portable {

// The list is empty, so a loop over it reaches none of the batch functions below.
std::vector<OpsImpl> available_ops() { return {}; }

// Any value but kAvx2 gives "neon", so a further enumerator needs its own case.
const char* ops_name(OpsImpl impl) { return impl == OpsImpl::kAvx2 ? "avx2" : "neon"; }

// Like the three after it, leaves the output array as the caller had it.
void batch_start(OpsImpl, const double*, const double*, const double*, double*, int) {}
void batch_predictor(OpsImpl, const double*, const double*, const double*, double*, int) {}
void batch_corrector(OpsImpl, const double*, const double*, const double*, const double*, const double*, double*,
                     int) {}
void batch_distance(OpsImpl, const double*, const double*, double*, int) {}

}  // namespace portable
