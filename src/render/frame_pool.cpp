// Frames side by side, finished in order.
#include "render/frame_pool.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int64_t kPixelsPerCore = 256 * 1024;

}  // namespace

// On 8 cores, a 320x240 frame (76,800 pixels) wants one core, so 8 could run at once; with only 3
// frames it is 3, with 8 / 3 = 2 threads each.
FrameLayout frame_layout(int cores, int64_t pixels, std::size_t frames) {
  cores = std::max(cores, 1);
  const int64_t wanted = std::clamp<int64_t>((pixels + kPixelsPerCore - 1) / kPixelsPerCore, 1,
                                             static_cast<int64_t>(cores));
  int side_by_side = cores / static_cast<int>(wanted);
  // The lower bound of 1 holds even for no frames, so the division below is never by zero.
  side_by_side = static_cast<int>(
      std::clamp<std::size_t>(frames, 1, static_cast<std::size_t>(std::max(side_by_side, 1))));
  return {side_by_side, std::max(1, cores / side_by_side)};
}

int run_frames(std::size_t count, const FrameLayout& layout,
               const std::function<int(std::size_t, int, std::string*)>& make,
               const std::function<int(std::size_t, std::string*)>& finish, std::string* error) {
  if (layout.side_by_side <= 1) {
    for (std::size_t n = 0; n < count; ++n) {
      if (const int status = make(n, layout.threads_each, error); status != 0) return status;
      if (const int status = finish(n, error); status != 0) return status;
    }
    return 0;
  }
  // Guards the four variables below and is released during make() and finish(), so frames really
  // are made in parallel.
  std::mutex mutex;
  std::condition_variable turn;  // next_finish moved on, or a failure
  std::size_t next_claim = 0;
  std::size_t next_finish = 0;
  int failed = 0;
  std::string failure;
  // Call with the mutex held. Only the first failure is kept; later ones just wake the waiters.
  auto fail = [&](int status, const std::string& why) {
    if (failed == 0) {
      failed = status;
      failure = why;
    }
    turn.notify_all();
  };
  auto worker = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    while (failed == 0 && next_claim < count) {
      const std::size_t n = next_claim++;
      lock.unlock();
      std::string why;
      int status = make(n, layout.threads_each, &why);
      lock.lock();
      if (status != 0) {
        fail(status, why);
        break;
      }
      // A worker claims no new frame until its own is finished. Testing `failed` too keeps it from
      // waiting forever for a frame that will never finish.
      turn.wait(lock, [&] { return failed != 0 || next_finish == n; });
      if (failed != 0) break;
      lock.unlock();
      status = finish(n, &why);
      lock.lock();
      if (status != 0) {
        fail(status, why);
        break;
      }
      // Only the worker whose frame equals next_finish gets here, so finish() calls never overlap.
      ++next_finish;
      turn.notify_all();
    }
  };
  std::vector<std::thread> workers;
  const auto threads = std::min<std::size_t>(static_cast<std::size_t>(layout.side_by_side), count);
  for (std::size_t k = 0; k < threads; ++k) workers.emplace_back(worker);
  for (std::thread& t : workers) t.join();
  // All workers are joined, so no lock is needed.
  if (failed != 0) *error = failure;
  return failed;
}
