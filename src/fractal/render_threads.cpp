// Worker threads that compute the rows of a picture ahead of the drawing.
#include "fractal/render_threads.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

std::atomic<int> requested_threads{0};

// Rows a worker may run ahead of the row being drawn, per worker.
constexpr int32_t kRowsAheadPerWorker = 4;
// More threads than this buy nothing and cost row buffers.
constexpr int kMaxThreads = 256;

struct RowPipeline {
  RowPlan plan{};
  bool running = false;
  int32_t slots = 0;
  std::vector<int16_t> buffer;    // slots x width colour indices
  std::vector<int32_t> slot_row;  // the row number complete in each slot, or -1
  int32_t claimed = 0;            // rows handed to workers so far
  int32_t taken = 0;              // rows handed to the consumer so far
  bool stopping = false;
  std::mutex mutex;
  std::condition_variable work_ready;  // workers wait for room
  std::condition_variable row_done;    // the consumer waits for its row
  std::vector<std::thread> workers;
};

RowPipeline pipeline;

int16_t* slot_data(int32_t slot) {
  return pipeline.buffer.data() +
         static_cast<size_t>(slot) * static_cast<size_t>(pipeline.plan.width);
}

void compute_row(int32_t n, int16_t* out) {
  const RowPlan& plan = pipeline.plan;
  row_color_indices(plan.view, plan.first_row + n * plan.row_step, plan.k_begin, plan.width, out);
}

void worker_loop() {
  std::unique_lock<std::mutex> lock(pipeline.mutex);
  for (;;) {
    // The row the consumer holds (taken - 1) keeps its slot until it asks
    // for the next one.
    pipeline.work_ready.wait(lock, [] {
      return pipeline.stopping || pipeline.claimed >= pipeline.plan.row_count ||
             pipeline.claimed < pipeline.taken - 1 + pipeline.slots;
    });
    if (pipeline.stopping || pipeline.claimed >= pipeline.plan.row_count) return;
    const int32_t n = pipeline.claimed++;
    const int32_t slot = n % pipeline.slots;
    lock.unlock();
    compute_row(n, slot_data(slot));
    lock.lock();
    pipeline.slot_row[static_cast<size_t>(slot)] = n;
    pipeline.row_done.notify_all();
  }
}

}  // namespace

void set_render_threads(int count) { requested_threads.store(count < 0 ? 0 : count); }

int render_thread_count() {
  const int requested = requested_threads.load();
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

void start_rows(const RowPlan& plan) {
  stop_rows();
  const int threads = render_thread_count();
  pipeline.plan = plan;
  pipeline.running = true;
  pipeline.stopping = false;
  pipeline.claimed = 0;
  pipeline.taken = 0;
  // One thread: the drawing thread computes each row when it asks for it.
  pipeline.slots = threads <= 1 ? 1 : threads * kRowsAheadPerWorker;
  pipeline.buffer.assign(
      static_cast<size_t>(pipeline.slots) * static_cast<size_t>(std::max(plan.width, 0)), 0);
  pipeline.slot_row.assign(static_cast<size_t>(pipeline.slots), -1);
  // A single row is computed on the drawing thread: a worker would only
  // make it wait (and cost a thread's start, a tenth of the start-up of a
  // 1x1 render).
  if (threads > 1 && plan.row_count > 1 && plan.width > 0) {
    const int workers = std::min<int32_t>(threads, plan.row_count);
    pipeline.workers.reserve(static_cast<size_t>(workers));
    try {
      for (int w = 0; w < workers; ++w) pipeline.workers.emplace_back(worker_loop);
    } catch (const std::system_error&) {
      // Fewer workers than asked for (none: the drawing thread computes each
      // row itself); the picture is the same.
    }
  }
}

const int16_t* next_row() {
  std::unique_lock<std::mutex> lock(pipeline.mutex);
  if (pipeline.taken >= pipeline.plan.row_count) return nullptr;  // past the plan
  const int32_t n = pipeline.taken++;
  const int32_t slot = n % pipeline.slots;
  if (pipeline.workers.empty()) {
    lock.unlock();
    compute_row(n, slot_data(slot));
    return slot_data(slot);
  }
  pipeline.work_ready.notify_all();
  pipeline.row_done.wait(lock, [&] { return pipeline.slot_row[static_cast<size_t>(slot)] == n; });
  return slot_data(slot);
}

void stop_rows() {
  {
    std::lock_guard<std::mutex> lock(pipeline.mutex);
    if (!pipeline.running) return;
    pipeline.stopping = true;
  }
  pipeline.work_ready.notify_all();
  for (std::thread& worker : pipeline.workers) worker.join();
  pipeline.workers.clear();
  pipeline.running = false;
}
