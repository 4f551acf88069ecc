// One view's tasks, their results and the final colouring.
#include "explore/frame_job.hpp"

#include "render/scheme_colours.hpp"
#include "vocabulary/color_scheme.hpp"

namespace explore {

namespace {

// Splits one view into numbered tasks that several threads claim from one counter: the coarse rows
// come first, then the exact rows in the order the constructor lays down. A task writes its own
// row and then raises its flag with release order, so a reader that sees the flag through
// coarse_row_done or exact_row_done may read that row without a lock. The thread that brings the
// count of finished tasks to the total colours the picture and publishes it through complete_.
int32_t ceil_div(int32_t a, int32_t b) { return (a + b - 1) / b; }

// A kernel that was asked for but is not available falls through to the automatic choice: the
// first available entry that is quick here, else the first available one. The table must hold at
// least one available entry, since the last line dereferences it.
const KernelEntry& kernel_for(Kernel kernel) {
  if (kernel != Kernel::kAuto && kernel_available(kernel)) return kernel_entry(kernel);
  const KernelEntry* first = nullptr;
  for (const KernelEntry& entry : kernel_table()) {
    if (!entry.available) continue;
    if (entry.quick_here()) return entry;
    if (first == nullptr) first = &entry;
  }
  return *first;
}

}  // namespace

FrameJob::FrameJob(const FractalParams& params, int32_t width, int32_t height, int16_t scheme,
                   Kernel kernel)
    : params_(params),
      width_(width),
      height_(height),
      scheme_(scheme),
      row_(kernel_for(kernel).row),
      view_(make_render_view(params, static_cast<int16_t>(width), static_cast<int16_t>(height))),
      coarse_view_(view_),
      coarse_width_(ceil_div(width, kCoarseBlock)),
      coarse_height_(ceil_div(height, kCoarseBlock)),
      coarse_(static_cast<size_t>(coarse_width_) * static_cast<size_t>(coarse_height_)),
      exact_(static_cast<size_t>(width) * static_cast<size_t>(height)),
      done_(new std::atomic<uint8_t>[static_cast<size_t>(coarse_height_ + height)]),
      started_(std::chrono::steady_clock::now()) {
  // A block's colour is its bottom left pixel's point (the blocks of the
  // top row and right column may stand out of the picture).
  coarse_view_.dx *= kCoarseBlock;
  coarse_view_.dy *= kCoarseBlock;
  for (int32_t t = 0; t < coarse_height_ + height; ++t)
    done_[static_cast<size_t>(t)].store(0, std::memory_order_relaxed);
  // Passes of stride 8, 4, 2, 1 from the top: each row once.
  for (int32_t stride = kCoarseBlock; stride >= 1; stride /= 2) {
    for (int32_t y = 0; y < height; y += stride) {
      // With height 10, stride 8 takes rows 0 and 8, stride 4 takes 4, stride 2 takes 2 and 6, and
      // stride 1 takes the odd rows: ten rows, none twice.
      if (stride < kCoarseBlock && y % (2 * stride) == 0) continue;  // an earlier pass's
      order_.push_back(y);
      stride_.push_back(stride);
    }
  }
}

bool FrameJob::run_next_task() {
  if (cancelled()) return false;
  // The atomic add gives each caller a different number, so no two threads compute the same row.
  // The counter may run past the total, hence the check that follows.
  const int32_t t = next_task_.fetch_add(1, std::memory_order_relaxed);
  if (t >= coarse_height_ + height_) return false;
  if (t < coarse_height_)
    compute_coarse(t);
  else
    compute_exact(t - coarse_height_);
  done_[static_cast<size_t>(t)].store(1, std::memory_order_release);
  // fetch_add returns the count before this task, so exactly one thread sees the total. Its
  // acquire side makes the other threads' rows visible to finish().
  if (tasks_done_.fetch_add(1, std::memory_order_acq_rel) + 1 == coarse_height_ + height_) finish();
  return true;
}

void FrameJob::compute_coarse(int32_t row) {
  row_(coarse_view_, row, 0, coarse_width_,
       coarse_.data() + static_cast<size_t>(row) * static_cast<size_t>(coarse_width_));
}

void FrameJob::compute_exact(int32_t n) {
  const int32_t y = exact_row_at(n);
  // The kernel counts rows from the bottom, the buffer from the top: with height 600, screen row 0
  // is kernel row 599.
  const int32_t j = height_ - 1 - y;
  row_(view_, j, 0, width_, exact_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_));
}

void FrameJob::finish() {
  // As render colours the picture: the dither's rows bottom row first.
  picture_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 3, 0);
  SchemeColours colours(scheme_, width_);
  for (int32_t y = height_ - 1; y >= 0; --y) {
    colours.colour_row(y, exact_indices(y),
                       picture_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_) * 3);
  }
  seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  // Must stay last: picture_ and seconds_ are plain members, and this release store is what lets
  // another thread read them after complete() returns true.
  complete_.store(true, std::memory_order_release);
}

bool FrameJob::coarse_row_done(int32_t row) const {
  return done_[static_cast<size_t>(row)].load(std::memory_order_acquire) != 0;
}

const int16_t* FrameJob::coarse_row(int32_t row) const {
  return coarse_.data() + static_cast<size_t>(row) * static_cast<size_t>(coarse_width_);
}

bool FrameJob::exact_row_done(int32_t n) const {
  return done_[static_cast<size_t>(coarse_height_ + n)].load(std::memory_order_acquire) != 0;
}

const int16_t* FrameJob::exact_indices(int32_t y) const {
  return exact_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
}

}  // namespace explore
