// One view rule for the parameter form and render: typed corners whose
// doubles lie a hair under 1e-8 apart are widened as the form widens them
// (and that is said), and every view render draws is taken again by --from.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fractal/view_rules.hpp"
#include "render/png_parameters.hpp"
#include "render/render_command.hpp"
#include "render/sweep.hpp"
#include "support/working_folder.hpp"

namespace {

TEST(ViewRule, TypedCornersAreWidenedAsTheFormWidensThem) {
  const struct {
    const char* min;
    const char* max;
    bool x;        // the pair is xmin/xmax, else ymin/ymax
    bool widened;  // the rule moves the maximum's double
  } cases[] = {
      {"0.7000000052", "0.7000000152", true, true},
      {"0.9", "0.90000001", false, true},
      {"0.05", "0.0500000100", false, true},
      {"1", "1.00000001", true, false},  // under 1e-8 as doubles, but min + 1e-8 is that double
      {"2", "2.5", false, false},
  };
  for (const auto& c : cases) {
    const std::string axis = c.x ? "x" : "y";
    const RenderParse r = parse_render_options(
        {"--" + axis + "min=" + c.min, "--" + axis + "max=" + c.max, "--output=a.png"});
    ASSERT_TRUE(r.ok) << c.max << ": " << r.error;
    FractalParams form = RenderOptions{}.params;
    (c.x ? form.xmin : form.ymin) = std::stod(c.min);
    (c.x ? form.xmax : form.ymax) = std::stod(c.max);
    apply_view_rules(form);
    const FractalParams& drawn = r.options.params;
    EXPECT_EQ(c.x ? drawn.xmax : drawn.ymax, c.x ? form.xmax : form.ymax) << c.max;
    EXPECT_EQ((c.x ? drawn.xmax : drawn.ymax) != std::stod(c.max), c.widened) << c.max;
    ASSERT_EQ(r.changes.size(), c.widened ? 1u : 0u) << c.max;
    if (c.widened) {
      EXPECT_EQ(r.changes[0].rfind("--" + axis + "max lies less than 1e-8", 0), 0u);
    }
  }
}

// In a sweep the typed values are the first frame's and the last frame's:
// each one the rule moves is said once, naming the frame.
TEST(ViewRule, ASweepSaysEachTypedValueTheRuleMovesOnce) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> frames_said;  // the frame each line names, in order
  } cases[] = {
      // One typed value, moved in every frame: said once.
      {{"--xmin=0.7000000052", "--xmax=0.7000000152", "--ymax=4:3"}, {"frame 1"}},
      // Only the START moves.
      {{"--xmin=0.7000000052", "--xmax=0.7000000152:1"}, {"frame 1"}},
      // A value without a range, moved only where the other corner's END is.
      {{"--xmin=0.6:0.7000000052", "--xmax=0.7000000152"}, {"frame 5"}},
      // Both ends of a range.
      {{"--ymin=0.9:0.05", "--ymax=0.90000001:0.0500000100"}, {"frame 1", "frame 5"}},
      {{"--xmin=1", "--xmax=1.00000001:2"}, {}},
      // A computed view is drawn by the rule silently.
      {{"--center=0.7,0.3", "--width=1e-8:2e-8", "--size=4x4"}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--frames=5", "--output=a.png"});
    const RenderParse r = parse_render_options(args);
    ASSERT_TRUE(r.ok) << c.args[0] << ": " << r.error;
    ASSERT_EQ(r.changes.size(), c.frames_said.size()) << c.args[0];
    for (std::size_t i = 0; i < r.changes.size(); ++i) {
      const std::string& line = r.changes[i];
      EXPECT_NE(line.find("as a double in " + c.frames_said[i] + ";"), std::string::npos) << line;
      // The value said is the one the frame is drawn with.
      const int32_t frame = std::stoi(c.frames_said[i].substr(6)) - 1;
      const FractalParams drawn = frame_options(r.options, frame).params;
      const bool x = line.rfind("--xmax", 0) == 0;
      EXPECT_NE(line.find(std::string(x ? "xmax=" : "ymax=") +
                          exact_decimal(x ? drawn.xmax : drawn.ymax) + " there"),
                std::string::npos)
          << line;
    }
  }
}

TEST(ViewRule, ApplyingTheRuleAgainChangesNothing) {
  FractalParams p{0.7000000052, 0.7000000152, 3, 3, 0, 1, 10};
  apply_view_rules(p);
  const FractalParams once = p;
  apply_view_rules(p);
  EXPECT_EQ((std::vector<double>{p.xmin, p.xmax, p.ymin, p.ymax, p.h, p.p}),
            (std::vector<double>{once.xmin, once.xmax, once.ymin, once.ymax, once.h, once.p}));
}

// Frames whose computed corners lie within a rounding of 1e-8 of each other:
// each written file gives the very same view back through --from.
TEST(ViewRule, EveryFrameRenderWritesIsTakenAgainByFrom) {
  WorkingFolder folder("torbanix-view-rule");
  const RenderParse sweep =
      parse_render_options({"--frames=40", "--center=0.7,0.3", "--width=1e-8:1.2e-8", "--size=4x4",
                            "--iterations=16", "--output=f.png"});
  ASSERT_TRUE(sweep.ok) << sweep.error;
  std::string written;
  std::string error;
  ASSERT_EQ(run_sweep(sweep.options, &written, &error), 0) << error;
  for (int32_t i = 0; i < 40; ++i) {
    const RenderOptions frame = frame_options(sweep.options, i);
    const RenderParse again = parse_render_options({"--from=" + frame.output, "--output=b.png"});
    ASSERT_TRUE(again.ok) << frame.output << ": " << again.error;
    EXPECT_TRUE(again.changes.empty()) << frame.output;
    const FractalParams& a = frame.params;
    const FractalParams& b = again.options.params;
    EXPECT_EQ((std::vector<double>{a.xmin, a.xmax, a.ymin, a.ymax, a.h, a.p}),
              (std::vector<double>{b.xmin, b.xmax, b.ymin, b.ymax, b.h, b.p}))
        << frame.output;
  }
}

}  // namespace
