// Which quick forms of the portable kernel this build has and this processor
// runs: AVX-512 or AVX2, each with FMA, on x86-64 (asked of the processor),
// NEON on ARM64, SIMD in WebAssembly built with it.
#include "fractal/kernel_portable_vector.hpp"

namespace portable {

namespace {

[[maybe_unused]] bool always() { return true; }

constexpr VectorForm kForms[] = {
#if defined(__aarch64__)
    {"neon", always, simd::rows_neon},
#elif defined(__wasm_simd128__)
    {"wasm-simd", always, simd::rows_wasm},
#elif defined(__x86_64__) && TORBANIX_HAVE_AVX2_KERNEL
    {"avx512", have_avx512, simd::rows_avx512},
    {"avx2", have_avx2, simd::rows_avx2},
#else
    {"none", [] { return false; }, nullptr},  // this build has none
#endif
};

}  // namespace

bool have_avx2() {
#if defined(__x86_64__) && TORBANIX_HAVE_AVX2_KERNEL
  static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return yes;
#else
  return false;
#endif
}

// The 512-bit set's foundation is all the AVX-512 form uses.
bool have_avx512() {
#if defined(__x86_64__) && TORBANIX_HAVE_AVX2_KERNEL
  return have_avx2() && __builtin_cpu_supports("avx512f");
#else
  return false;
#endif
}

std::span<const VectorForm> vector_forms() { return kForms; }

bool rows_vector(const RenderView& view, const int32_t* rows, int32_t row_count, int32_t k_begin,
                 int32_t count, int16_t* out, const std::atomic<bool>* cancelled) {
  for (const VectorForm& form : kForms) {
    if (!form.here()) continue;
    form.rows(view, rows, row_count, k_begin, count, out, cancelled);
    return true;
  }
  return false;
}

}  // namespace portable
