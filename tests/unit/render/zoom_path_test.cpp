// Zoom paths: the views between two views, and keyframe files.
#include "render/zoom_path.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "render/render_command.hpp"

namespace {

// The fields in order are xmin, xmax, ymin, ymax, h, p and iterations; parse() below hands this in
// as the view that a keyframe file starts from.
constexpr FractalParams kStart{0, 6, 0, 4.5, 0.5, 0.5, 256};

// Builds a view from its centre and size, with kStart's h, p and iterations, so that only the
// corners differ between the two ends of a zoom.
FractalParams around(double cx, double cy, double width, double height) {
  return {cx - width / 2, cx + width / 2, cy - height / 2, cy + height / 2, 0.5, 0.5, 256};
}

// Where a point stands across the view, 0 at xmin, 1 at xmax.
double across(double x, double lo, double hi) { return (x - lo) / (hi - lo); }

// Deep zooms: the width shrinks by the same factor every frame, and the point
// the zoom closes in on stands at the same place on screen in every frame.
TEST(BetweenViewsTest, AZoomKeepsItsPointStillAndItsStepsEven) {
  const struct {
    FractalParams from, to;
  } cases[] = {
      {kStart, around(1.2, 0.9, 1e-3, 7.5e-4)},
      {around(1.2, 0.9, 1e-6, 7.5e-7), kStart},  // out again
      {around(-2, 1, 4, 3), around(1, -1, 0.5, 0.375)},
      {around(3, 2.25, 6, 4.5), around(3, 2.25, 1e-7, 7.5e-8)},  // the centre itself
  };
  const int frames = 24;
  for (const auto& c : cases) {
    const double wa = c.from.xmax - c.from.xmin;
    const double wb = c.to.xmax - c.to.xmin;
    const double ha = c.from.ymax - c.from.ymin;
    const double hb = c.to.ymax - c.to.ymin;
    const double ca = (c.from.xmin + c.from.xmax) / 2;
    const double cb = (c.to.xmin + c.to.xmax) / 2;
    const double da = (c.from.ymin + c.from.ymax) / 2;
    const double db = (c.to.ymin + c.to.ymax) / 2;
    // The still point solves (f - ca) / wa = (f - cb) / wb, the same fraction of both widths. From
    // -2 (width 4) to 1 (width 0.5) it is (-1 - 4) / (0.5 - 4) = 1.4286, which stands at 1.357 in
    // both views, so it may lie outside the picture. Equal widths would divide by zero, hence the
    // other branch.
    const double fx = wb == wa ? ca : (ca * wb - cb * wa) / (wb - wa);
    const double fy = hb == ha ? da : (da * hb - db * ha) / (hb - ha);
    // The ratio between neighbouring frames: from width 6 to 0.001 in 24 steps it is about 0.696.
    // Zooming out gives a ratio above 1.
    const double step = std::pow(wb / wa, 1.0 / frames);
    double width_before = wa;
    for (int i = 1; i <= frames; ++i) {
      const FractalParams v = between_views(c.from, c.to, static_cast<double>(i) / frames);
      const double width = v.xmax - v.xmin;
      // (The corners of a view 1e-7 wide around 3 hold its width to 1e-8.)
      EXPECT_NEAR(width / width_before, step, 1e-7 * step) << "frame " << i;
      // The tolerance is a fraction of the view's width, so it is equally strict on screen at
      // every depth.
      EXPECT_NEAR(across(fx, v.xmin, v.xmax), across(fx, c.from.xmin, c.from.xmax), 1e-7)
          << "frame " << i;
      EXPECT_NEAR(across(fy, v.ymin, v.ymax), across(fy, c.from.ymin, c.from.ymax), 1e-7)
          << "frame " << i;
      // Comparing with the frame just before, not with the first, shows an uneven step at the
      // frame where it happens.
      width_before = width;
    }
    // The ends are the views themselves, to the bit.
    const FractalParams first = between_views(c.from, c.to, 0);
    const FractalParams last = between_views(c.from, c.to, 1);
    EXPECT_EQ(first.xmin, c.from.xmin);
    EXPECT_EQ(first.ymax, c.from.ymax);
    EXPECT_EQ(last.xmin, c.to.xmin);
    EXPECT_EQ(last.xmax, c.to.xmax);
    EXPECT_EQ(last.ymin, c.to.ymin);
    EXPECT_EQ(last.ymax, c.to.ymax);
  }
}

// Within a factor of two (and for h, p, the iterations) a straight line.
TEST(BetweenViewsTest, CloseViewsMoveInAStraightLine) {
  // The width goes from 6 to 3, exactly a factor of two, so the limit itself still belongs to the
  // straight line; the height's factor is 1.8.
  const FractalParams a{0, 6, 0, 4.5, 0.2, 0.3, 10};
  const FractalParams b{1, 4, 0.5, 3, 0.8, 0.6, 2048};
  for (const double t : {0.25, 0.5, 0.9}) {
    const FractalParams v = between_views(a, b, t);
    EXPECT_EQ(v.xmin, std::lerp(0.0, 1.0, t));
    EXPECT_EQ(v.xmax, std::lerp(6.0, 4.0, t));
    EXPECT_EQ(v.ymax, std::lerp(4.5, 3.0, t));
    EXPECT_EQ(v.h, std::lerp(0.2, 0.8, t));
    // Rounded to the nearest whole number, halves upwards: at t = 0.25 the line gives 519.5 and
    // the view must hold 520, where truncation would give 519.
    EXPECT_EQ(v.iterations, std::lround(std::lerp(10.0, 2048.0, t)));
  }
}

TEST(EaseTest, SmoothStartsAndStopsGently) {
  EXPECT_EQ(eased(Ease::Linear, 0.3), 0.3);
  EXPECT_EQ(eased(Ease::Smooth, 0), 0);
  EXPECT_EQ(eased(Ease::Smooth, 1), 1);
  EXPECT_EQ(eased(Ease::Smooth, 0.5), 0.5);
  // The linear ease would give 0.05 here. Together with the symmetry checked next, a slow start
  // also means a slow stop.
  EXPECT_LT(eased(Ease::Smooth, 0.05), 0.01);
  EXPECT_NEAR(eased(Ease::Smooth, 0.2) + eased(Ease::Smooth, 0.8), 1, 1e-15);
  EXPECT_EQ(ease_from_name("smooth"), Ease::Smooth);
  EXPECT_EQ(ease_from_name("Smooth"), std::nullopt);
}

// Parses with kStart as the view before the file's first line and Linear for stretches that name
// no ease. The callback holds base by reference, so it must not be called after this function
// returns.
PathParse parse(const std::string& text) {
  RenderOptions base;
  return parse_zoom_path(text, "zoom.txt", kStart, Ease::Linear,
                         [&base](const std::vector<std::string>& options, FractalParams* view) {
                           return apply_view_options(base, options, view);
                         });
}

TEST(KeyframeFileTest, ViewsTakeWhatTheyDoNotNameFromTheOneBefore) {
  const PathParse r = parse(
      "# a zoom\n"
      "  iterations=300   h=0.6\n"
      "\n"
      "frames=10 ease=smooth  # the first stretch\n"
      "center=1.2,0.9 width=0.002\r\n"
      "frames=5\n"
      "p=0.7\n");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.path.views.size(), 3u);
  // The first view is frame 0 and each stretch adds its N frames, the last of them being the next
  // view: 1 + 10 + 5 = 16, with the views at frames 0, 10 and 15.
  EXPECT_EQ(r.path.frame_count(), 16);
  EXPECT_EQ(r.path.views[0].iterations, 300);
  EXPECT_EQ(r.path.views[0].xmax, 6);
  EXPECT_EQ(r.path.views[1].h, 0.6);
  EXPECT_EQ(r.path.views[1].xmin, 1.2 - 0.001);
  EXPECT_EQ(r.path.views[1].ymax, 0.9 + 0.00075);  // 4:3 from the size
  EXPECT_EQ(r.path.views[2].p, 0.7);
  EXPECT_EQ(r.path.views[2].xmin, r.path.views[1].xmin);
  EXPECT_EQ(r.path.stretches[0].ease, Ease::Smooth);
  // Unlike a view's values, an ease is not carried over: the second stretch names none and gets
  // the default, not the first one's smooth.
  EXPECT_EQ(r.path.stretches[1].ease, Ease::Linear);
  // Each view exactly at the end of its stretch.
  EXPECT_EQ(r.path.frame(10).xmin, r.path.views[1].xmin);
  EXPECT_EQ(r.path.frame(15).p, 0.7);
  EXPECT_EQ(r.path.frame(0).h, 0.6);

  // Starting with a stretch: from the command line's view.
  const PathParse from_start = parse("frames=4\nwidth=1\n");
  ASSERT_TRUE(from_start.ok) << from_start.error;
  // The starting view itself becomes views[0], so the four frames of the stretch lead from it to
  // the file's only written view, five in all.
  EXPECT_EQ(from_start.path.views[0].xmax, 6);
  EXPECT_EQ(from_start.path.frame_count(), 5);
}

// Lines and columns count from 1. A bad value is reported where the value starts, after the equals
// sign: in "  p=2" that is column 5. An unknown or repeated name is reported where the name
// starts. In the last case each stretch is within its own limit, but 1 + 60000 + 50000 frames are
// too many together, and the stretch that passes the limit is named.
TEST(KeyframeFileTest, MistakesNameTheirLineAndColumn) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"h=0.6\nframes=3\n  p=2\n", "zoom.txt:3:5: --p must be a number strictly between 0 and 1"},
      {"xmin=-9\n", "zoom.txt:1:6: --xmin must be a number from -8 to 8"},
      {"iterations=4096\n", "zoom.txt:1:12: --iterations must be a whole number from 1 to 2048"},
      {"h=0.5 size=64x48\n", "zoom.txt:1:7: unknown name \"size\""},
      {"h=0.5 p\n", "zoom.txt:1:7: expected NAME=VALUE, not \"p\""},
      {"=3\n", "zoom.txt:1:1: expected NAME=VALUE"},
      {"h=0.5 h=0.6\n", "zoom.txt:1:7: \"h\" given twice"},
      {"h=0.4:0.6\n", "zoom.txt:1:3: a view holds one value"},
      {"h=0.5\nh=0.6\n", "zoom.txt:2:1: two views need a frames=N line between them"},
      {"h=0.5\nframes=0\n", "zoom.txt:2:8: frames must be a whole number from 1 to 99999"},
      {"h=0.5\nframes=3 ease=fast\n", "zoom.txt:2:15: ease must be linear or smooth"},
      {"h=0.5\nframes=3 h=0.6\n", "zoom.txt:2:10: a frames= line takes only ease="},
      {"h=0.5\nframes=3\nframes=4\n", "zoom.txt:3:1: two frames= lines"},
      {"h=0.5\nframes=3\n", "zoom.txt:2:1: the path ends in a frames= line"},
      {"# nothing\n\n", "the path holds no view"},
      {"xmin=1 center=1,1\n", "zoom.txt:1:1: give a view either by its corners"},
      {"center=1\n", "zoom.txt:1:8: --center must be two numbers X,Y"},
      {"frames=60000\nh=0.6\nframes=50000\nh=0.7\n",
       "zoom.txt:3:1: the path has more than 99999 frames"},
  };
  for (const auto& c : cases) {
    const PathParse r = parse(c.text);
    EXPECT_FALSE(r.ok) << c.text;
    // Searching for a part of the message lets the table hold just its beginning, while position
    // and wording are still checked together.
    EXPECT_NE(r.error.find(c.error), std::string::npos) << c.text << "\n  gave: " << r.error;
  }
}

}  // namespace
