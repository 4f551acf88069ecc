// Worker threads over frame jobs.
#include "explore/row_workers.hpp"

#include <algorithm>

namespace explore {

namespace {

// Keeps a fixed set of threads that sleep until the generation number changes, then draw tasks
// from the current job until it yields no more. Handing over a job and stopping both change the
// shared state under the mutex and then wake the threads.
constexpr int kMaxThreads = 256;

}  // namespace

RowWorkers::RowWorkers(int threads) {
  // hardware_concurrency may return 0 when the count is unknown; the clamp then still gives one
  // worker.
  if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency());
  threads = std::clamp(threads, 1, kMaxThreads);
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

RowWorkers::~RowWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    if (job_) job_->cancel();
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void RowWorkers::start(std::shared_ptr<FrameJob> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (job_) job_->cancel();
    job_ = std::move(job);
    ++generation_;
  }
  wake_.notify_all();
}

void RowWorkers::work() {
  unsigned seen = 0;
  for (;;) {
    std::shared_ptr<FrameJob> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      // The worker's own shared_ptr keeps the job alive while start() replaces job_.
      job = job_;
    }
    while (job && job->run_next_task()) {
    }
  }
}

}  // namespace explore
