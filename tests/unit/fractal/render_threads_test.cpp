// Rows computed ahead on worker threads with interleaved orbits: the same
// picture, pixel for pixel, as the plain one-orbit loop.
#include "fractal/render_threads.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <map>
#include <string>
#include <vector>

#include "fractal/kernel.hpp"
#include "views.hpp"

namespace {

using fractal_test::NamedView;
using fractal_test::test_views;

class RowPipelineTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { set_render_threads(GetParam()); }
  void TearDown() override {
    stop_rows();
    set_render_threads(0);
  }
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

std::vector<int16_t> pipeline_picture(const RowPlan& plan) {
  std::vector<int16_t> out;
  start_rows(plan);
  RowsGuard guard;
  for (int32_t n = 0; n < plan.row_count; ++n) {
    const int16_t* row = next_row();
    if (row == nullptr) {
      ADD_FAILURE() << "row " << n << " missing";
      break;
    }
    out.insert(out.end(), row, row + plan.width);
  }
  EXPECT_EQ(next_row(), nullptr) << "a row past the plan";
  return out;
}

TEST_P(RowPipelineTest, EveryViewEqualsThePlainLoop) {
  // The plain pictures are the same for every thread count: made once.
  static std::map<std::string, std::vector<int16_t>> plain;
  for (const NamedView& nv : test_views()) {
    const RenderView view = make_render_view(nv.params, 160, 120);
    const RowPlan plan{view, 0, 1, 120, 0, 160};
    if (plain.count(nv.name) == 0) plain[nv.name] = plain_picture(plan);
    EXPECT_EQ(pipeline_picture(plan), plain[nv.name]) << nv.name;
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
  for (const RowPlan& plan : windows) EXPECT_EQ(pipeline_picture(plan), plain_picture(plan));
}

// Stopping in the middle drops the rows ahead; the next plan starts afresh.
TEST_P(RowPipelineTest, StopInTheMiddleThenAnotherPlan) {
  const RenderView first = make_render_view({0, 6, 0, 4.5, 0.5, 0.5, 256}, 320, 240);
  start_rows(RowPlan{first, 0, 1, 240, 0, 320});
  for (int n = 0; n < 3; ++n) ASSERT_NE(next_row(), nullptr);
  stop_rows();
  stop_rows();  // harmless twice

  const RenderView second = make_render_view({6, 0, 4.5, 0, 0.739, 0.739, 64}, 80, 60);
  const RowPlan plan{second, 0, 1, 60, 0, 80};
  EXPECT_EQ(pipeline_picture(plan), plain_picture(plan));
}

TEST(RenderThreadCountTest, ZeroMeansOnePerCore) {
  set_render_threads(3);
  EXPECT_EQ(render_thread_count(), 3);
  set_render_threads(0);
  EXPECT_GE(render_thread_count(), 1);
  set_render_threads(-5);
  EXPECT_GE(render_thread_count(), 1);
  set_render_threads(100000);
  EXPECT_EQ(render_thread_count(), 256);
  set_render_threads(0);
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
  set_render_threads(0);
  EXPECT_EQ(render_thread_count(), 1);
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(render_thread_count(), CPU_COUNT(&before) < 256 ? CPU_COUNT(&before) : 256);
}

INSTANTIATE_TEST_SUITE_P(Threads, RowPipelineTest, ::testing::Values(1, 2, 7),
                         [](const auto& info) { return "threads" + std::to_string(info.param); });

}  // namespace
