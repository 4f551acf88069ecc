// The work of one view: a coarse picture of 8 x 8 blocks first, then every
// row exactly, in passes that fill the picture from coarse to fine (every
// 8th row, then the 4th between, ...). Workers take the tasks one by one;
// the interface thread looks at what is done without ever waiting for it.
// The worker that finishes the last row colours the whole picture as
// `render` colours it, so a finished job holds render's bytes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "fractal/kernel.hpp"
#include "vocabulary/fractal_params.hpp"

namespace explore {

inline constexpr int32_t kCoarseBlock = 8;

class FrameJob {
 public:
  // `kernel` a kernel of this build, or kAuto for the first that is quick
  // here (every kernel draws the same picture).
  FrameJob(const FractalParams& params, int32_t width, int32_t height, int16_t scheme,
           Kernel kernel);
  FrameJob(const FrameJob&) = delete;
  FrameJob& operator=(const FrameJob&) = delete;

  // ---- the workers' side
  // Takes the next task and does it; false when none is left or the job is
  // cancelled.
  bool run_next_task();

  // ---- the interface's side
  void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int16_t scheme() const { return scheme_; }
  const FractalParams& params() const { return params_; }

  // Coarse rows: coarse_height() rows of coarse_width() blocks; row J
  // covers picture rows j = 8J ... 8J + 7 counted from the bottom.
  int32_t coarse_width() const { return coarse_width_; }
  int32_t coarse_height() const { return coarse_height_; }
  bool coarse_row_done(int32_t row) const;
  const int16_t* coarse_row(int32_t row) const;  // only once done

  // Exact rows by screen row y (0 at the top), in the order they are
  // computed; each with the stride of its pass (8, 4, 2, 1), the rows
  // below it that it may stand in for until they are done.
  int32_t exact_row_count() const { return height_; }
  int32_t exact_row_at(int32_t n) const { return order_[static_cast<size_t>(n)]; }
  int32_t exact_stride_at(int32_t n) const { return stride_[static_cast<size_t>(n)]; }
  bool exact_row_done(int32_t n) const;
  const int16_t* exact_indices(int32_t y) const;  // screen row y, only once done

  // Every row done and the picture coloured: render's bytes, top row first.
  bool complete() const { return complete_.load(std::memory_order_acquire); }
  const std::vector<uint8_t>& picture() const { return picture_; }  // only once complete
  // From the job's making to its completion.
  double seconds() const { return seconds_; }

 private:
  void compute_coarse(int32_t row);
  void compute_exact(int32_t n);
  void finish();

  FractalParams params_;
  int32_t width_;
  int32_t height_;
  int16_t scheme_;
  void (*row_)(const RenderView& view, int32_t j, int32_t k_begin, int32_t count, int16_t* out);
  RenderView view_;
  RenderView coarse_view_;
  int32_t coarse_width_;
  int32_t coarse_height_;
  std::vector<int32_t> order_;
  std::vector<int32_t> stride_;
  std::vector<int16_t> coarse_;
  std::vector<int16_t> exact_;                    // by screen row, top first
  std::unique_ptr<std::atomic<uint8_t>[]> done_;  // per task
  std::atomic<int32_t> next_task_{0};
  std::atomic<int32_t> tasks_done_{0};
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> complete_{false};
  std::vector<uint8_t> picture_;
  std::chrono::steady_clock::time_point started_;
  double seconds_ = 0;
};

}  // namespace explore
