// The portable kernel's vector tiers this build has and this processor runs,
// one expression at a time.
#include "support/portable_ops.hpp"

#include "fractal/kernel_portable_vector.hpp"
#include "support/portable_batches.hpp"

namespace portable {

namespace {

// Each batch_ function packs its input arrays into one array of pointers and passes it with an
// Expression tag to batch(), which picks the entry point of the vector tier. A careful form shares
// that entry point with its quick form and differs only in the last argument. An impl this build
// has no branch for falls through to 0 and leaves out untouched, so take impl from
// available_ops().
int batch(OpsImpl impl, simd::Expression what, const double* const* in, double* out, int n) {
#if defined(__x86_64__) && TORBANIX_HAVE_AVX2_KERNEL
  if (impl == OpsImpl::kAvx512 || impl == OpsImpl::kAvx512Careful)
    return simd::batch_avx512(what, in, out, n, impl == OpsImpl::kAvx512Careful);
  if (impl == OpsImpl::kAvx2 || impl == OpsImpl::kAvx2Careful)
    return simd::batch_avx2(what, in, out, n, impl == OpsImpl::kAvx2Careful);
#endif
#if defined(__aarch64__)
  if (impl == OpsImpl::kNeon || impl == OpsImpl::kNeonCareful)
    return simd::batch_neon(what, in, out, n, impl == OpsImpl::kNeonCareful);
#endif
  (void)impl, (void)what, (void)in, (void)out, (void)n;
  return 0;
}

}  // namespace

std::vector<OpsImpl> available_ops() {
  std::vector<OpsImpl> impls;
  // The two checks are independent, so a processor that passes both gets four entries and the
  // narrower tier is exercised as well.
  if (have_avx512()) {
    impls.push_back(OpsImpl::kAvx512);
    impls.push_back(OpsImpl::kAvx512Careful);
  }
  if (have_avx2()) {
    impls.push_back(OpsImpl::kAvx2);
    impls.push_back(OpsImpl::kAvx2Careful);
  }
#if defined(__aarch64__)
  // NEON is part of the aarch64 baseline, so it needs no check at run time.
  impls.push_back(OpsImpl::kNeon);
  impls.push_back(OpsImpl::kNeonCareful);
#endif
  return impls;
}

const char* ops_name(OpsImpl impl) {
  switch (impl) {
    case OpsImpl::kAvx512: return "avx512";
    case OpsImpl::kAvx512Careful: return "avx512-careful";
    case OpsImpl::kAvx2: return "avx2";
    case OpsImpl::kAvx2Careful: return "avx2-careful";
    case OpsImpl::kNeon: return "neon";
    case OpsImpl::kNeonCareful: return "neon-careful";
  }
  return "?";
}

int batch_start(OpsImpl impl, const double* lo, const double* k, const double* d, double* out,
                int n) {
  const double* in[] = {lo, k, d};
  return batch(impl, simd::Expression::kStart, in, out, n);
}
int batch_predictor(OpsImpl impl, const double* x, const double* p, const double* a, double* out,
                    int n) {
  const double* in[] = {x, p, a};
  return batch(impl, simd::Expression::kPredictor, in, out, n);
}
int batch_corrector(OpsImpl impl, const double* x, const double* half_h, const double* e,
                    const double* ef, const double* a, double* out, int n) {
  // The array's length is not passed on, and only the place of a pointer tells one input from
  // another, so the order and the Expression tag have to agree.
  const double* in[] = {x, half_h, e, ef, a};
  return batch(impl, simd::Expression::kCorrector, in, out, n);
}
int batch_distance(OpsImpl impl, const double* x, const double* y, double* out, int n) {
  const double* in[] = {x, y};
  return batch(impl, simd::Expression::kDistance, in, out, n);
}

}  // namespace portable
