// Rows of a picture computed ahead of the one being drawn, on worker threads.
//
// The consumer (render_fractal, the render command) takes the rows strictly in
// the order of its plan and hands their pixels on itself; the workers only
// compute colour indices, never touch the machine, and stay at most a few
// rows ahead, so memory grows with the width of a row, not with the picture.
#pragma once

#include <cstdint>

#include "fractal/kernel.hpp"

// Number of threads that compute a picture: 1 computes every row on the
// drawing thread itself when it is asked for; 0 (the default) means one per
// processor core.
void set_render_threads(int count);
// The number in force, 0 resolved to the number of cores (at least 1, at
// most 256).
int render_thread_count();

// Rows first_row, first_row + row_step, ... (row_count of them), each the
// columns k_begin .. k_begin + width - 1.
struct RowPlan {
  RenderView view;
  int32_t first_row;
  int32_t row_step;
  int32_t row_count;
  int32_t k_begin;
  int32_t width;
};

// Starts computing the rows of a plan (one plan at a time).
void start_rows(const RowPlan& plan);
// The colour indices of the next row of the plan, waiting for it if need be.
// The row stays valid until the next call or stop_rows; null past the plan.
const int16_t* next_row();
// Stops the workers (the row each is on is finished and dropped) and joins
// them. Harmless when no plan runs.
void stop_rows();

// Stops the rows when the drawing ends, also when the machine ends the run in
// the middle of a picture.
struct RowsGuard {
  RowsGuard() = default;
  RowsGuard(const RowsGuard&) = delete;
  RowsGuard& operator=(const RowsGuard&) = delete;
  ~RowsGuard() { stop_rows(); }
};
