// The rows of the kernels at other numbers of lanes than the production
// ones, kept for the benchmarks (and checked against the plain loop by the
// unit tests).
#pragma once

#include <cstdint>

#include "fractal/kernel.hpp"

namespace kernel_lanes {

#if TORBANIX_HAVE_X87_KERNEL
// lanes 1 to 8, 10 and 12: the x87 kernel that came first, several orbits
// interleaved (each lane's step in turn); 16, 20, 24, 32 and 48: the
// stage-major schedule of x87::row_color_indices at that width; other
// numbers: 12 interleaved.
void x87_row_lanes(const RenderView& view, int32_t j, int32_t k_begin, int32_t count, int16_t* out,
                   int lanes);
#endif

// x87_row_lanes where the x87 kernel is built, else the portable row
// (whose width is its vector form's).
void row_color_indices_lanes(const RenderView& view, int32_t j, int32_t k_begin, int32_t count,
                             int16_t* out, int lanes);

}  // namespace kernel_lanes
