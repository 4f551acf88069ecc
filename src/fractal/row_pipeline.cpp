// Worker threads that compute the rows of a picture ahead of the drawing.
#include "fractal/row_pipeline.hpp"

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <vector>

namespace {

// Rows computed as one piece (KernelEntry::rows): the lanes flow from one row
// into the next, so the few long orbits at the end of a row do not run alone.
constexpr int32_t kRowsPerPiece = 8;
// Pieces a worker may run ahead of the row being drawn, per worker: two, so
// that every worker has one while the consumer waits for the oldest.
constexpr int32_t kPiecesAheadPerWorker = 2;
// More threads than this buy nothing and cost row buffers.
constexpr int kMaxThreads = 256;
// Auto races its kernels on the same few columns of a piece's middle row
// (each into scratch, so the race is fair whatever the picture does from one
// part to the next), then computes the piece with the faster one and keeps
// that choice for the next pieces. It races again after a gap of rows that
// doubles each time the race agrees with the choice: views change their cost
// from one part of the picture to another, but the race's columns are
// computed twice, so it runs rarely. The columns: an eighth of the row (at
// least 64), a different eighth at each race.
constexpr int32_t kRaceShare = 8;
constexpr int32_t kRaceColumnsLeast = 64;
constexpr int32_t kFirstRaceGapRows = 8 * kRowsPerPiece;
constexpr int32_t kLongestRaceGapRows = 64 * kRowsPerPiece;

// The processor time of the calling thread: the races of two threads,
// or of a thread that was preempted, compare fairly.
int64_t thread_nanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

}  // namespace

int resolve_thread_count(int requested) {
  if (requested > 0) return std::min(requested, kMaxThreads);
    // The processors this process may run on (taskset, a container's CPU
    // set), not all the machine has.
#if defined(__linux__)
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
#else
  int cores = 0;
#endif
  if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
  return cores <= 0 ? 1 : std::min(cores, kMaxThreads);
}

RowPipeline::RowPipeline(Kernel kernel, int threads)
    : kernel_(kernel), threads_(resolve_thread_count(threads)) {
  if (kernel_ != Kernel::kAuto && kernel_available(kernel_)) return;
  for (const KernelEntry& entry : kernel_table()) {
    if (entry.available && entry.quick_here()) candidates_.push_back(entry.kernel);
  }
  if (candidates_.size() < 2) {
    kernel_ = candidates_.empty() ? kernel_entry(Kernel::kX87).kernel : candidates_.front();
    candidates_.clear();
  } else {
    kernel_ = Kernel::kAuto;
  }
}

RowPipeline::~RowPipeline() { stop(); }

int16_t* RowPipeline::slot_data(int32_t slot) {
  return buffer_.data() + static_cast<size_t>(slot) * static_cast<size_t>(plan_.width);
}

// With the lock held: the kernel of the piece from row n, or kAuto when the
// piece races first. Until a first choice is made every piece races.
Kernel RowPipeline::choose(int32_t n) {
  if (kernel_ != Kernel::kAuto) return kernel_;
  if (choice_ && n < next_race_) return *choice_;
  if (choice_) next_race_ = INT32_MAX;  // one race at a time once a choice is made
  return Kernel::kAuto;
}

// Without the lock: the candidate that computes the race's columns of row j
// in the least processor time of this thread; race is the count of races
// before this one. The candidates take turns at going first.
Kernel RowPipeline::race(int32_t j, int32_t race) const {
  const int32_t columns =
      std::min(plan_.width, std::max(kRaceColumnsLeast, plan_.width / kRaceShare));
  if (columns <= 0) return forced_ ? *forced_ : candidates_.front();
  const int32_t k = plan_.k_begin + race % (plan_.width / columns) * columns;
  std::vector<int16_t> scratch(static_cast<size_t>(columns));
  Kernel fastest = candidates_.front();
  int64_t least = INT64_MAX;
  for (size_t i = 0; i < candidates_.size(); ++i) {
    const Kernel kernel = candidates_[(i + static_cast<size_t>(race)) % candidates_.size()];
    const int64_t begin = thread_nanoseconds();
    kernel_entry(kernel).rows(plan_.view, &j, 1, k, columns, scratch.data(), &cancel_flag_);
    const int64_t spent = thread_nanoseconds() - begin;
    if (spent < least) {
      least = spent;
      fastest = kernel;
    }
  }
  return forced_ ? *forced_ : fastest;
}

// With the lock held: a race chose kernel. The gap to the next race doubles
// while the races agree.
void RowPipeline::chosen(Kernel kernel) {
  race_gap_ = choice_ == kernel ? std::min(2 * race_gap_, kLongestRaceGapRows) : kFirstRaceGapRows;
  choice_ = kernel;
  next_race_ = claimed_ + race_gap_;
}

int32_t RowPipeline::piece_rows(int32_t n) const {
  return std::min(kRowsPerPiece, plan_.row_count - n);
}

// Rows n .. n + piece_rows(n) - 1 into their slots, with the lock held on
// entry and on return (not while computing).
void RowPipeline::compute_piece(std::unique_lock<std::mutex>& lock, int32_t n) {
  Kernel kernel = choose(n);
  const bool racing = kernel == Kernel::kAuto;
  const int32_t races = racing ? races_++ : 0;
  const int32_t count = piece_rows(n);
  ++busy_;
  lock.unlock();
  int32_t rows[kRowsPerPiece];
  for (int32_t i = 0; i < count; ++i) rows[i] = plan_.first_row + (n + i) * plan_.row_step;
  if (racing) kernel = race(rows[count / 2], races);
  kernel_entry(kernel).rows(plan_.view, rows, count, plan_.k_begin, plan_.width,
                            slot_data(n % slots_), &cancel_flag_);
  lock.lock();
  --busy_;
  if (racing) chosen(kernel);
  for (int32_t i = 0; i < count; ++i) slot_row_[static_cast<size_t>((n + i) % slots_)] = n + i;
  row_done_.notify_all();  // the consumer, and cancel(), may wait for these rows
}

void RowPipeline::worker_loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // The row the consumer holds (taken - 1) keeps its slot until it asks
    // for the next one.
    work_ready_.wait(lock, [this] {
      return cancelled_ || claimed_ >= plan_.row_count ||
             claimed_ + piece_rows(claimed_) - 1 < taken_ - 1 + slots_;
    });
    if (cancelled_ || claimed_ >= plan_.row_count) return;
    const int32_t n = claimed_;
    claimed_ += piece_rows(n);
    compute_piece(lock, n);
  }
}

void RowPipeline::start(const RowPlan& plan) {
  stop();
  std::lock_guard<std::mutex> lock(mutex_);
  plan_ = plan;
  running_ = true;
  cancelled_ = false;
  cancel_flag_.store(false);
  claimed_ = 0;
  taken_ = 0;
  // One thread: the drawing thread computes each piece when it asks for its
  // first row. The pieces' rows lie side by side in the slots.
  slots_ = threads_ <= 1 ? kRowsPerPiece : threads_ * kPiecesAheadPerWorker * kRowsPerPiece;
  buffer_.assign(static_cast<size_t>(slots_) * static_cast<size_t>(std::max(plan.width, 0)), 0);
  slot_row_.assign(static_cast<size_t>(slots_), -1);
  choice_.reset();
  next_race_ = 0;
  race_gap_ = kFirstRaceGapRows;
  races_ = 0;
  // A single row is computed on the drawing thread: a worker would only
  // make it wait (and cost a thread's start, a tenth of the start-up of a
  // 1x1 render).
  if (threads_ > 1 && plan.row_count > 1 && plan.width > 0) {
    const int workers = std::min<int32_t>(threads_, plan.row_count);
    workers_.reserve(static_cast<size_t>(workers));
    try {
      for (int w = 0; w < workers; ++w) workers_.emplace_back(&RowPipeline::worker_loop, this);
    } catch (const std::system_error&) {
      // Fewer workers than asked for (none: the drawing thread computes each
      // row itself); the picture is the same.
    }
  }
}

const int16_t* RowPipeline::next_row() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!running_ || cancelled_ || taken_ >= plan_.row_count) return nullptr;
  const int32_t n = taken_++;
  const int32_t slot = n % slots_;
  if (workers_.empty()) {
    if (slot_row_[static_cast<size_t>(slot)] != n) compute_piece(lock, n);
    return cancelled_ ? nullptr : slot_data(slot);
  }
  work_ready_.notify_all();
  row_done_.wait(lock, [&] { return cancelled_ || slot_row_[static_cast<size_t>(slot)] == n; });
  return cancelled_ ? nullptr : slot_data(slot);
}

void RowPipeline::cancel() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!running_) return;
  cancelled_ = true;
  cancel_flag_.store(true, std::memory_order_relaxed);
  work_ready_.notify_all();
  row_done_.notify_all();
  row_done_.wait(lock, [this] { return busy_ == 0; });
}

void RowPipeline::stop() {
  cancel();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
}
