// Which quick form of the portable kernel this build has and this processor
// runs: AVX2 with FMA on x86-64 (asked of the processor once), NEON on ARM64,
// SIMD in WebAssembly built with it.
#include "fractal/kernel_portable_vector.hpp"

namespace portable {

bool have_avx2() {
#if defined(__x86_64__) && TORBANIX_HAVE_AVX2_KERNEL
  static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return yes;
#else
  return false;
#endif
}

bool rows_vector(const RenderView& view, const int32_t* rows, int32_t row_count, int32_t k_begin,
                 int32_t count, int16_t* out, const std::atomic<bool>* cancelled) {
#if defined(__aarch64__)
  simd::rows_neon(view, rows, row_count, k_begin, count, out, cancelled);
  return true;
#elif defined(__wasm_simd128__)
  simd::rows_wasm(view, rows, row_count, k_begin, count, out, cancelled);
  return true;
#else
  if (!have_avx2()) return false;
#if defined(__x86_64__) && TORBANIX_HAVE_AVX2_KERNEL
  simd::rows_avx2(view, rows, row_count, k_begin, count, out, cancelled);
  return true;
#else
  (void)view, (void)rows, (void)row_count, (void)k_begin, (void)count, (void)out, (void)cancelled;
  return false;
#endif
#endif
}

}  // namespace portable
