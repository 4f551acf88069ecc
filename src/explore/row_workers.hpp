// The threads that compute the explorer's frame jobs. Starting a job
// cancels the one before: its workers drop it after the row they are on.
// The interface thread only hands jobs over; it never waits for a row.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "explore/frame_job.hpp"

namespace explore {

class RowWorkers {
 public:
  // `threads` workers; 0 means one per processor core.
  explicit RowWorkers(int threads);
  ~RowWorkers();  // cancels the job and joins the workers
  RowWorkers(const RowWorkers&) = delete;
  RowWorkers& operator=(const RowWorkers&) = delete;

  // Cancels the job in hand (if any) and starts `job`.
  void start(std::shared_ptr<FrameJob> job);
  int threads() const { return static_cast<int>(threads_.size()); }

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::shared_ptr<FrameJob> job_;
  unsigned generation_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace explore
