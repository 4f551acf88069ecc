// The quick implementations of the portable kernel's extended expressions
// (vector registers, double-double arithmetic with fused multiply-add),
// reachable one expression at a time so that the stress test can compare each
// with the exact emulation and the references. The kernel itself uses them
// through its row functions.
#pragma once

#include <cstdint>
#include <vector>

namespace portable {

// The quick forms by processor; the careful ones are the same forms with
// their first tier left out, so that the stress test sees each tier decide
// every case it can.
enum class OpsImpl { kAvx512, kAvx512Careful, kAvx2, kAvx2Careful, kNeon, kNeonCareful };

// The implementations this build has and this processor can run.
std::vector<OpsImpl> available_ops();
const char* ops_name(OpsImpl impl);

// out[i] = the expression of the i-th inputs, for i < n; k holds whole
// numbers. Returns how many of them the exact emulation decided.
int batch_start(OpsImpl impl, const double* lo, const double* k, const double* d, double* out,
                int n);
int batch_predictor(OpsImpl impl, const double* x, const double* p, const double* a, double* out,
                    int n);
int batch_corrector(OpsImpl impl, const double* x, const double* half_h, const double* e,
                    const double* ef, const double* a, double* out, int n);
int batch_distance(OpsImpl impl, const double* x, const double* y, double* out, int n);

}  // namespace portable
