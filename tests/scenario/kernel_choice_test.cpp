// The two kernels draw the same pictures: `torbanix render` with
// --kernel=portable and --kernel=x87 writes the same bytes for every test
// view and scheme, on one thread and on all; the interactive picture too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../unit/fractal/views.hpp"
#include "fractal/kernel.hpp"
#include "graphics_scenarios.hpp"
#include "scenario_support.hpp"

namespace {

using scenario::RunOptions;
using scenario::RunResult;

// Runs torbanix once per kernel with otherwise identical input and compares what the runs leave
// behind. The batch test turns a view's doubles into option text with 17 significant digits,
// enough for a double to survive the trip through decimal unchanged, so both kernels start from
// the same parameters. The interactive test compares the digest of a scripted session as well as
// the saved file. Both comparisons are skipped where the x87 kernel is unavailable, while the
// refusal test runs everywhere.
std::string number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

class RenderKernels : public ::testing::TestWithParam<fractal_test::NamedView> {};

TEST_P(RenderKernels, SameFileFromBothKernels) {
  if (!kernel_available(Kernel::kX87)) GTEST_SKIP() << "no x87 kernel in this build";
  const FractalParams& p = GetParam().params;
  const std::vector<std::string> view = {"render",
                                         "--xmin=" + number(p.xmin),
                                         "--xmax=" + number(p.xmax),
                                         "--ymin=" + number(p.ymin),
                                         "--ymax=" + number(p.ymax),
                                         "--h=" + number(p.h),
                                         "--p=" + number(p.p),
                                         "--iterations=" + std::to_string(p.iterations),
                                         "--size=72x54"};
  // Five schemes, two thread settings and two kernels make 20 renders for each view, which the
  // 72x54 size keeps cheap.
  for (const std::string scheme : {"e", "a", "b", "c", "d"}) {
    for (const std::string threads : {"1", "0"}) {
      std::string files[2];
      int n = 0;
      for (const std::string kernel : {"x87", "portable"}) {
        std::vector<std::string> args = view;
        args.insert(args.end(), {"--scheme=" + scheme, "--threads=" + threads, "--kernel=" + kernel,
                                 "--output=p.tga"});
        const RunResult run = scenario::run_torbanix(args);
        ASSERT_EQ(run.status, 0) << run.err;
        // The x87 file lands in slot 0 and the portable one in slot 1; a third kernel in the list
        // would need a larger array.
        files[n++] = run.file("p.tga");
      }
      // Two empty strings would compare equal, so without this check the next one could pass with
      // no picture at all.
      ASSERT_FALSE(files[0].empty());
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing two binary files into the log.
      EXPECT_TRUE(files[0] == files[1])
          << GetParam().name << " scheme " << scheme << " threads " << threads;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Views, RenderKernels, ::testing::ValuesIn(fractal_test::test_views()),
                         [](const auto& info) { return info.param.name; });

// The default picture drawn by the program in true colour and saved with
// Tab: the same screens and the same snapshot from both kernels.
TEST(InteractiveKernels, SameScreensAndSnapshot) {
  if (!kernel_available(Kernel::kX87)) GTEST_SKIP() << "no x87 kernel in this build";
  using namespace graphics_scenarios;
  // One key script drives both sessions, so the kernel option is the one input that differs.
  const std::string keys = kLeaveIntro + kAcceptForm + "e01x" + kAfterTrueColour +
                           "<Tab><wait:100>x<wait:100>x<wait:100>x<Esc><poll:1>x";
  const RunResult x87 = scenario::run_headless(keys, {"--kernel=x87"});
  const RunResult portable = scenario::run_headless(keys, {"--kernel=portable"});
  ASSERT_EQ(x87.status, 0) << x87.err;
  ASSERT_EQ(portable.status, 0) << portable.err;
  EXPECT_EQ(portable.digest(), x87.digest());
  ASSERT_EQ(x87.files(), (std::vector<std::string>{"torban00.tga"}));
  EXPECT_TRUE(portable.file("torban00.tga") == x87.file("torban00.tga"));
}

// The option is checked on both routes into the program, the render command and the interactive
// start.
TEST(KernelOption, RefusesAnUnknownKernel) {
  const RunResult render = scenario::run_torbanix({"render", "--kernel=fast", "--output=p.tga"});
  EXPECT_EQ(render.status, 2);
  EXPECT_NE(render.err.find("--kernel must be x87 or portable"), std::string::npos) << render.err;
  EXPECT_TRUE(render.files().empty());
  const RunResult program = scenario::run_torbanix({"--kernel=fast"});
  EXPECT_EQ(program.status, 2);
  EXPECT_NE(program.err.find("--kernel must be x87 or portable"), std::string::npos) << program.err;
}

}  // namespace
