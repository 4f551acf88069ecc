// The x87 kernel: the rounding points of the step held in long double, the
// 80-bit format with a 64-bit significand, as the program computed them.
#pragma once

#include <cfloat>
#include <atomic>
#include <cstdint>

#include "fractal/kernel.hpp"

static_assert(LDBL_MANT_DIG == 64, "long double must be the 80-bit extended format");

namespace x87 {

double pixel_start_x(const RenderView& view, int32_t k);
double pixel_start_y(const RenderView& view, int32_t j);
int16_t pixel_color_index(const RenderView& view, int32_t k, int32_t j);
void row_color_indices(const RenderView& view, int32_t j, int32_t k_begin, int32_t count,
                       int16_t* out);
void rows_color_indices(const RenderView& view, const int32_t* rows, int32_t row_count,
                        int32_t k_begin, int32_t count, int16_t* out,
                        const std::atomic<bool>* cancelled);

}  // namespace x87
