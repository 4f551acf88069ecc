// The timed row pieces of the AVX-512 form (compiled for its instructions, called
// only where the processor has them).
#if defined(__AVX512F__) && defined(__FMA__)

#include "fractal/kernel_portable_avx512.hpp"
#include "fractal/kernel_portable_vector.hpp"
#include "portable_stages.hpp"

namespace stages {

void pieces_avx512(const RenderView& view, const int32_t* rows, int32_t row_count, int32_t count,
                   int16_t* out, Tally& tally) {
  portable::simd::row_pieces<portable::simd::Avx512, portable::simd::kAvx512Vectors>(
      view, rows, row_count, 0, count, out, nullptr, TickClock(tally));
}

}  // namespace stages

#endif
