// The portable kernel: the x87 kernel's pictures, bit for bit, from IEEE
// double and integer arithmetic alone, for processors whose long double is
// not the 80-bit format. Same functions as namespace x87.
#pragma once

#include <atomic>
#include <cstdint>

#include "fractal/kernel.hpp"

namespace portable {

double pixel_start_x(const RenderView& view, int32_t k);
double pixel_start_y(const RenderView& view, int32_t j);
int16_t pixel_color_index(const RenderView& view, int32_t k, int32_t j);
void row_color_indices(const RenderView& view, int32_t j, int32_t k_begin, int32_t count,
                       int16_t* out);
void rows_color_indices(const RenderView& view, const int32_t* rows, int32_t row_count,
                        int32_t k_begin, int32_t count, int16_t* out,
                        const std::atomic<bool>* cancelled);

}  // namespace portable
