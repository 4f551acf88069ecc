// Frames side by side: how many at once, and that they are finished in
// order whatever order they are made in.
#include "render/frame_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Checks how cores are split between frames made at once and threads within each, then how
// run_frames drives its two callbacks. The make callback sleeps and may fail, and the finish
// callback notes the order of its calls. Both write to state shared between threads, hence the
// atomics and the mutex.
TEST(FrameLayoutTest, SmallFramesShareTheCoresPostersTakeThemAll) {
  const struct {
    int cores;
    int64_t pixels;
    std::size_t frames;
    int side_by_side, threads_each;
  } cases[] = {
      {15, 320 * 240, 48, 15, 1},   {15, 320 * 240, 4, 4, 3},  {15, 1280 * 960, 48, 3, 5},
      {15, 3840 * 2160, 48, 1, 15}, {1, 320 * 240, 48, 1, 1},  {2, 200 * 150, 6, 2, 1},
      {16, 640 * 480, 10, 8, 2},    {15, 320 * 240, 0, 1, 15},
  };
  // Four small frames on 15 cores run all at once with 15 / 4 = 3 threads each. With no frames the
  // layout still has one place, so neither number is ever 0 here.
  for (const auto& c : cases) {
    const FrameLayout layout = frame_layout(c.cores, c.pixels, c.frames);
    EXPECT_EQ(layout.side_by_side, c.side_by_side) << c.cores << " " << c.pixels << " " << c.frames;
    EXPECT_EQ(layout.threads_each, c.threads_each) << c.cores << " " << c.pixels << " " << c.frames;
  }
}

// Frames that take longer the earlier they come still finish in order; a
// failing frame stops the rest and its message comes back.
TEST(RunFramesTest, FinishesInOrderAndStopsAtAFailure) {
  for (const int side_by_side : {1, 4}) {
    // 99 lies beyond the 12 frames, so that round has no failure.
    for (const std::size_t failing : {std::size_t{99}, std::size_t{5}}) {
      std::mutex mutex;
      std::vector<std::size_t> finished;
      std::atomic<int> made_after_failure{0};
      std::atomic<bool> failed{false};
      const auto make = [&](std::size_t n, int threads, std::string* why) {
        EXPECT_EQ(threads, 2);
        if (failed) ++made_after_failure;
        // Frame 0 sleeps 24 ms and frame 11 only 2 ms, so side by side later frames tend to be
        // ready first.
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * (12 - static_cast<int>(n))));
        if (n == failing) {
          failed = true;
          *why = "frame " + std::to_string(n);
          return 1;
        }
        return 0;
      };
      const auto finish = [&](std::size_t n, std::string*) {
        const std::lock_guard<std::mutex> lock(mutex);
        finished.push_back(n);
        return 0;
      };
      std::string error;
      const int status = run_frames(12, {side_by_side, 2}, make, finish, &error);
      for (std::size_t k = 0; k < finished.size(); ++k) EXPECT_EQ(finished[k], k);
      if (failing < 12) {
        EXPECT_EQ(status, 1);
        EXPECT_EQ(error, "frame 5");
        // At most frames 0 to 4 come before the failure; how many were finished by then is left
        // open.
        EXPECT_LE(finished.size(), failing);
        // Allows one late start for each place, since a worker may already be on its way into make
        // when the failure is noted.
        EXPECT_LE(made_after_failure.load(), side_by_side);
      } else {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(finished.size(), 12u);
      }
    }
  }
}

}  // namespace
