// Rows computed ahead on worker threads with interleaved orbits: the same
// picture, pixel for pixel, as the plain one-orbit loop.
#include "fractal/row_pipeline.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fractal/kernel.hpp"
#include "views.hpp"

namespace {

using fractal_test::NamedView;
using fractal_test::test_views;

class RowPipelineTest : public ::testing::TestWithParam<int> {
 protected:
  RowPipeline rows{default_kernel(), GetParam()};
};

// The plain loop's picture of a view at a smaller size (the rounding points
// do not depend on the size), rows in plan order.
std::vector<int16_t> plain_picture(const RowPlan& plan) {
  std::vector<int16_t> out;
  for (int32_t n = 0; n < plan.row_count; ++n) {
    for (int32_t k = plan.k_begin; k < plan.k_begin + plan.width; ++k) {
      out.push_back(pixel_color_index(plan.view, k, plan.first_row + n * plan.row_step));
    }
  }
  return out;
}

std::vector<int16_t> pipeline_picture(RowPipeline& rows, const RowPlan& plan) {
  std::vector<int16_t> out;
  rows.start(plan);
  RowsGuard guard(rows);
  for (int32_t n = 0; n < plan.row_count; ++n) {
    const int16_t* row = rows.next_row();
    if (row == nullptr) {
      ADD_FAILURE() << "row " << n << " missing";
      break;
    }
    out.insert(out.end(), row, row + plan.width);
  }
  EXPECT_EQ(rows.next_row(), nullptr) << "a row past the plan";
  return out;
}

TEST_P(RowPipelineTest, EveryViewEqualsThePlainLoop) {
  // The plain pictures are the same for every thread count: made once.
  static std::map<std::string, std::vector<int16_t>> plain;
  for (const NamedView& nv : test_views()) {
    const RenderView view = make_render_view(nv.params, 160, 120);
    const RowPlan plan{view, 0, 1, 120, 0, 160};
    if (plain.count(nv.name) == 0) plain[nv.name] = plain_picture(plan);
    EXPECT_EQ(pipeline_picture(rows, plan), plain[nv.name]) << nv.name;
  }
}

TEST_P(RowPipelineTest, PartialWindowsAndDownwardRows) {
  const RenderView view = make_render_view({-1.25, 5.0, -1.5, 3.5, 0.739, 0.739, 128}, 640, 480);
  const RowPlan windows[] = {
      {view, 160, 1, 40, 156, 328},  // a piece of the intro window
      {view, 359, -1, 30, 0, 17},    // top row first, a narrow strip
      {view, 5, 1, 1, 600, 1},       // one pixel
      {view, 0, 1, 0, 0, 640},       // no rows
  };
  for (const RowPlan& plan : windows) EXPECT_EQ(pipeline_picture(rows, plan), plain_picture(plan));
}

// Stopping in the middle drops the rows ahead; the next plan starts afresh.
TEST_P(RowPipelineTest, StopInTheMiddleThenAnotherPlan) {
  const RenderView first = make_render_view({0, 6, 0, 4.5, 0.5, 0.5, 256}, 320, 240);
  rows.start(RowPlan{first, 0, 1, 240, 0, 320});
  for (int n = 0; n < 3; ++n) ASSERT_NE(rows.next_row(), nullptr);
  rows.stop();
  rows.stop();  // harmless twice

  const RenderView second = make_render_view({6, 0, 4.5, 0, 0.739, 0.739, 64}, 80, 60);
  const RowPlan plan{second, 0, 1, 60, 0, 80};
  EXPECT_EQ(pipeline_picture(rows, plan), plain_picture(plan));
}

// A cancel from another thread while the consumer waits for its rows: the
// consumer gets null, the cancel returns, and the next plan draws its
// picture whole.
TEST_P(RowPipelineTest, CancelMidPictureThenAnotherPlan) {
  const RenderView slow = make_render_view({0, 6, 0, 4.5, 0.5, 0.5, 2048}, 320, 240);
  const RowPlan first{slow, 0, 1, 240, 0, 320};
  rows.start(first);
  std::atomic<int> taken{0};
  std::thread consumer([&] {
    while (rows.next_row() != nullptr) ++taken;
  });
  while (taken.load() < 2) std::this_thread::yield();
  rows.cancel();
  consumer.join();
  EXPECT_LT(taken.load(), first.row_count) << "the cancel came after the last row";
  EXPECT_EQ(rows.next_row(), nullptr) << "a row after the cancel";

  const RenderView second = make_render_view({6, 0, 4.5, 0, 0.739, 0.739, 64}, 80, 60);
  const RowPlan plan{second, 0, 1, 60, 0, 80};
  EXPECT_EQ(pipeline_picture(rows, plan), plain_picture(plan));
}

// Auto races its kernels on a few columns; whichever it then chooses, the
// picture is the plain loop's.
TEST_P(RowPipelineTest, AutoForcedToEachChoiceDrawsThePlainPicture) {
  const RenderView view = make_render_view({0, 6, 0, 4.5, 0.9, 0.9, 256}, 96, 72);
  const RowPlan plan{view, 0, 1, 72, 0, 96};
  const std::vector<int16_t> plain = plain_picture(plan);
  for (const KernelEntry& entry : kernel_table()) {
    if (!entry.available) continue;
    RowPipeline racing(Kernel::kAuto, GetParam());
    racing.force_auto_choice(entry.kernel);
    EXPECT_EQ(pipeline_picture(racing, plan), plain) << "auto choosing " << entry.name;
  }
}

// Two pipelines with different kernels and views, each on a thread of its
// own, at the same time.
TEST_P(RowPipelineTest, TwoPipelinesAtOnce) {
  std::vector<Kernel> kernels;
  for (const KernelEntry& entry : kernel_table()) {
    if (entry.available) kernels.push_back(entry.kernel);
  }
  kernels.push_back(Kernel::kAuto);
  const RowPlan plans[] = {
      {make_render_view({0, 6, 0, 4.5, 0.5, 0.5, 256}, 120, 90), 0, 1, 90, 0, 120},
      {make_render_view({-1.25, 5.0, -1.5, 3.5, 0.739, 0.739, 128}, 640, 480), 359, -1, 60, 100,
       200},
  };
  for (size_t first = 0; first < kernels.size(); ++first) {
    const Kernel pair[] = {kernels[first], kernels[(first + 1) % kernels.size()]};
    std::vector<int16_t> pictures[2];
    std::vector<std::thread> drawing;
    for (int d = 0; d < 2; ++d) {
      drawing.emplace_back([&, d] {
        RowPipeline own(pair[d], GetParam());
        for (int repeat = 0; repeat < 3; ++repeat) pictures[d] = pipeline_picture(own, plans[d]);
      });
    }
    for (std::thread& t : drawing) t.join();
    for (int d = 0; d < 2; ++d) {
      EXPECT_EQ(pictures[d], plain_picture(plans[d])) << kernel_name(pair[d]) << " picture " << d;
    }
  }
}

TEST(RenderThreadCountTest, ZeroMeansOnePerCore) {
  EXPECT_EQ(resolve_thread_count(3), 3);
  EXPECT_GE(resolve_thread_count(0), 1);
  EXPECT_GE(resolve_thread_count(-5), 1);
  EXPECT_EQ(resolve_thread_count(100000), 256);
  EXPECT_EQ(RowPipeline(default_kernel(), 3).threads(), 3);
}

TEST(RenderThreadCountTest, OnePerCoreCountsOnlyTheCoresThisProcessMayUse) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &before)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(resolve_thread_count(0), 1);
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(resolve_thread_count(0), CPU_COUNT(&before) < 256 ? CPU_COUNT(&before) : 256);
}

INSTANTIATE_TEST_SUITE_P(Threads, RowPipelineTest, ::testing::Values(1, 2, 7),
                         [](const auto& info) { return "threads" + std::to_string(info.param); });

}  // namespace
