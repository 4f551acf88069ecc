// Rows of a picture computed ahead of the one being drawn, on worker threads.
//
// A RowPipeline is built from a kernel and a thread count and owned by its
// caller; any number of them may run at once in one process. It computes
// one plan at a time: the consumer takes the rows strictly in the order of
// the plan and hands their pixels on itself; the workers only compute colour
// indices, never touch the machine, and stay at most a few rows ahead, so
// memory grows with the width of a row, not with the picture.
//
//   RowPipeline rows(Kernel::kAuto, 0);
//   rows.start(plan);
//   for (int32_t n = 0; n < plan.row_count; ++n) use(rows.next_row());
//   rows.stop();  // or let the next start() or the destructor do it
//
// cancel() may come from any thread: the workers drop their rows and a
// consumer waiting in next_row() gets null.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "fractal/kernel.hpp"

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

// Where a consumer takes the rows of a plan from, in the plan's order: a
// RowPipeline, or the web page's workers (web_rows/).
class RowSource {
 public:
  virtual ~RowSource() = default;
  // Starts computing the rows of a plan, after stopping the one before.
  virtual void start(const RowPlan& plan) = 0;
  // The colour indices of the next row of the plan, waiting for it if need
  // be. The row stays valid until the next call, stop or start; null past
  // the plan and after a cancel.
  virtual const int16_t* next_row() = 0;
  // Ends the plan: the rows being computed are dropped. Harmless when no
  // plan runs.
  virtual void stop() = 0;
};

// The number of threads a count asks for: 0 means one per processor core
// this process may run on (at least 1); at most 256.
int resolve_thread_count(int requested);

class RowPipeline final : public RowSource {
 public:
  // kernel: a kernel of this build or Kernel::kAuto (an unavailable one
  // means the default); threads as resolve_thread_count takes them, 1
  // computes every row on the consumer's thread when it asks for it.
  RowPipeline(Kernel kernel, int threads);
  ~RowPipeline() override;
  RowPipeline(const RowPipeline&) = delete;
  RowPipeline& operator=(const RowPipeline&) = delete;

  Kernel kernel() const { return kernel_; }
  int threads() const { return threads_; }

  void start(const RowPlan& plan) override;
  const int16_t* next_row() override;
  // Ends the plan: the rows being computed are dropped. Returns within one
  // row's time, from any thread; stop, start and the destructor join the
  // workers.
  void cancel();
  // cancel(), then joins the workers (on the owner's thread).
  void stop() override;

  // With Kernel::kAuto: whatever its races find, the choice is always
  // `kernel` (so that tests see each choice draw the picture).
  void force_auto_choice(Kernel kernel) { forced_ = kernel; }

 private:
  void worker_loop();
  int32_t piece_rows(int32_t n) const;
  void compute_piece(std::unique_lock<std::mutex>& lock, int32_t n);
  Kernel choose(int32_t n);
  Kernel race(int32_t j, int32_t race) const;
  void chosen(Kernel kernel);
  int16_t* slot_data(int32_t slot);

  Kernel kernel_;
  int threads_;
  std::vector<Kernel> candidates_;  // auto: the quick kernels it races
  std::optional<Kernel> forced_;

  RowPlan plan_{};
  bool running_ = false;
  int32_t slots_ = 0;
  std::vector<int16_t> buffer_;    // slots x width colour indices
  std::vector<int32_t> slot_row_;  // the row number complete in each slot, or -1
  int32_t claimed_ = 0;            // rows handed to workers so far
  int32_t taken_ = 0;              // rows handed to the consumer so far
  int busy_ = 0;                   // rows being computed now
  bool cancelled_ = false;
  std::atomic<bool> cancel_flag_{false};  // cancelled_ for the kernels, read without the lock
  std::mutex mutex_;
  std::condition_variable work_ready_;  // workers wait for room
  std::condition_variable row_done_;    // the consumer (and cancel) wait for rows
  std::vector<std::thread> workers_;

  // Auto: the kernel the last race chose (none before the first), the plan
  // row from which a piece races again, the gap after the last race, and
  // the races begun in this plan.
  std::optional<Kernel> choice_;
  int32_t next_race_ = 0;
  int32_t race_gap_ = 0;
  int32_t races_ = 0;
};

// Stops a plan when the drawing ends, also when the machine ends the run in
// the middle of a picture.
class RowsGuard {
 public:
  explicit RowsGuard(RowSource& rows) : rows_(rows) {}
  RowsGuard(const RowsGuard&) = delete;
  RowsGuard& operator=(const RowsGuard&) = delete;
  ~RowsGuard() { rows_.stop(); }

 private:
  RowSource& rows_;
};
