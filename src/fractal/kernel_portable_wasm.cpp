// The quick portable kernel in WebAssembly: two orbits per 128-bit SIMD
// register, without FMA (kernel_portable_wasm.hpp). Compiled with -msimd128
// (host/web/web.cmake), which every browser with WebAssembly SIMD runs.
#if defined(__wasm_simd128__)

#include "fractal/kernel_portable_row.hpp"
#include "fractal/kernel_portable_vector.hpp"
#include "fractal/kernel_portable_wasm.hpp"

namespace portable::simd {

void rows_wasm(const RenderView& view, const int32_t* rows, int32_t row_count, int32_t k_begin,
               int32_t count, int16_t* out, const std::atomic<bool>* cancelled) {
  row_pieces<Wasm, 6>(view, rows, row_count, k_begin, count, out, cancelled);
}

}  // namespace portable::simd

#endif
