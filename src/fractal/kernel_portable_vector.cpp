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

bool row_vector(const RenderView& view, int32_t j, int32_t k_begin, int32_t count, int16_t* out) {
#if defined(__aarch64__)
  simd::row_neon(view, j, k_begin, count, out);
  return true;
#elif defined(__wasm_simd128__)
  simd::row_wasm(view, j, k_begin, count, out);
  return true;
#else
  if (!have_avx2()) return false;
#if defined(__x86_64__) && TORBANIX_HAVE_AVX2_KERNEL
  simd::row_avx2(view, j, k_begin, count, out);
  return true;
#else
  (void)view, (void)j, (void)k_begin, (void)count, (void)out;
  return false;
#endif
#endif
}

}  // namespace portable
