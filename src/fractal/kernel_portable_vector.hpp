// The entry points of the vector forms of the portable kernel, each built
// only where its instructions exist (kernel_portable_avx512.cpp,
// kernel_portable_avx2.cpp, kernel_portable_neon.cpp,
// kernel_portable_wasm.cpp), and the choice among them.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "fractal/kernel.hpp"

namespace portable {

// Whether this build has the AVX2 form and this processor runs it (asked of
// the processor once), and the same of the AVX-512 form.
bool have_avx2();
bool have_avx512();

// Rows by one vector form (as KernelEntry::rows).
using RowsFunction = void (*)(const RenderView& view, const int32_t* rows, int32_t row_count,
                              int32_t k_begin, int32_t count, int16_t* out,
                              const std::atomic<bool>* cancelled);

struct VectorForm {
  const char* name;
  bool (*here)();  // whether this processor runs it
  RowsFunction rows;
};

// The vector forms this build has, the fastest first; rows_vector uses the
// first one this processor runs, the tests every one.
std::span<const VectorForm> vector_forms();

// Rows of the portable kernel by the quick form this processor has (as
// KernelEntry::rows); false (nothing written) when it has none.
bool rows_vector(const RenderView& view, const int32_t* rows, int32_t row_count, int32_t k_begin,
                 int32_t count, int16_t* out, const std::atomic<bool>* cancelled);

namespace simd {

// The vectors of lanes of a row piece (kernel_portable_row.hpp) by each x86
// form: six of four lanes (4 to 12 measure alike), four of eight (4 and 6
// alike, 2 and 3 slower).
constexpr int kAvx2Vectors = 6;
constexpr int kAvx512Vectors = 4;

void rows_avx512(const RenderView& view, const int32_t* rows, int32_t row_count, int32_t k_begin,
                 int32_t count, int16_t* out, const std::atomic<bool>* cancelled);
void rows_avx2(const RenderView& view, const int32_t* rows, int32_t row_count, int32_t k_begin,
               int32_t count, int16_t* out, const std::atomic<bool>* cancelled);
void rows_neon(const RenderView& view, const int32_t* rows, int32_t row_count, int32_t k_begin,
               int32_t count, int16_t* out, const std::atomic<bool>* cancelled);
void rows_wasm(const RenderView& view, const int32_t* rows, int32_t row_count, int32_t k_begin,
               int32_t count, int16_t* out, const std::atomic<bool>* cancelled);

}  // namespace simd
}  // namespace portable
