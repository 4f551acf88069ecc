// The explorer without a window: a picture left standing is render's, byte
// for byte; undo brings back the exact picture before; the picture moves at
// once with the view; the steps and the history keep to their limits.
#include "explore/explorer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "explore/saving.hpp"
#include "render/png_parameters.hpp"
#include "render/render_command.hpp"
#include "support/png_reading.hpp"
#include "support/working_folder.hpp"

namespace explore {
namespace {

constexpr int kThreads = 4;

// Takes the workers' rows until every pixel is exact.
void wait_standing(Explorer& e) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!e.standing()) {
    e.update();
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the picture never stood";
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// What `torbanix render` writes for the explorer's view as drawn.
std::vector<uint8_t> rendered(const Explorer& e) {
  WorkingFolder folder("torbanix-explore-render");
  RenderOptions o;
  o.params = e.drawn();
  o.width = e.width();
  o.height = e.height();
  o.scheme = e.view().scheme;
  o.threads = 2;
  o.output = "render.png";
  std::string error;
  EXPECT_EQ(run_render(o, &error), 0) << error;
  const test_support::PngRgb png = test_support::read_png_rgb("render.png");
  EXPECT_TRUE(png.error.empty()) << png.error;
  return png.rgb;
}

TEST(Explorer, APictureLeftStandingIsRendersForEverySchemeAndShape) {
  struct Case {
    int16_t scheme;
    int32_t width, height;
  };
  // The dither (c) carries errors across rows; odd sizes leave partial
  // coarse blocks at the top and right.
  const Case cases[] = {{SCHEME_TRUECOLOR, 160, 120},
                        {SCHEME_QUANTIZED, 97, 61},
                        {SCHEME_GREY, 61, 97},
                        {SCHEME_DITHER, 123, 45},
                        {SCHEME_HSV, 80, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE("scheme " + std::to_string(c.scheme) + " at " + std::to_string(c.width) + "x" +
                 std::to_string(c.height));
    View start;
    start.scheme = c.scheme;
    Explorer e(start, c.width, c.height, kThreads);
    e.zoom_at(c.width * 0.3, c.height * 0.6, 5);
    e.drag(7, -3, true);
    wait_standing(e);
    EXPECT_EQ(e.picture(), rendered(e));
  }
}

TEST(Explorer, UndoAndRedoBringBackTheExactPictures) {
  Explorer e(View{}, 96, 72, kThreads);
  wait_standing(e);
  const std::vector<uint8_t> first = e.picture();
  const View first_view = e.view();
  e.zoom_at(10, 50, 3);
  e.step_h(-1, false);
  wait_standing(e);
  const std::vector<uint8_t> second = e.picture();
  ASSERT_NE(second, first);
  ASSERT_TRUE(e.undo());  // the step of h
  ASSERT_TRUE(e.undo());  // the zoom
  wait_standing(e);
  EXPECT_EQ(e.view(), first_view);
  EXPECT_EQ(e.picture(), first);
  EXPECT_FALSE(e.undo());
  ASSERT_TRUE(e.redo());
  ASSERT_TRUE(e.redo());
  wait_standing(e);
  EXPECT_EQ(e.picture(), second);
  EXPECT_FALSE(e.redo());
}

TEST(Explorer, TheHistoryHoldsAtLeastAHundredMoves) {
  Explorer e(View{}, 32, 24, kThreads);
  const View start = e.view();
  constexpr int kMoves = 150;
  for (int i = 0; i < kMoves; ++i) e.zoom_step(0.1);
  int undone = 0;
  while (e.undo()) ++undone;
  EXPECT_GE(undone, 100);
  EXPECT_EQ(undone, kMoves);
  EXPECT_EQ(e.view(), start);
  // A new move after undoing drops what could be redone.
  e.redo();
  e.pan_step(-1, 0);
  EXPECT_FALSE(e.redo());
}

TEST(Explorer, TheWheelZoomsAboutThePointer) {
  Explorer e(View{}, 640, 480, kThreads);
  const struct {
    double px, py, notches;
  } wheels[] = {{100, 100, 1}, {600, 20, 4}, {320, 240, -2}, {0, 479, 7}};
  for (const auto& w : wheels) {
    const FractalParams before = e.drawn();
    const PlanePoint under = plane_point(e.view(), 640, 480, w.px, w.py);
    e.zoom_at(w.px, w.py, w.notches);
    const FractalParams after = e.drawn();
    const PlanePoint still = plane_point(e.view(), 640, 480, w.px, w.py);
    EXPECT_NEAR(still.x, under.x, 1e-12);
    EXPECT_NEAR(still.y, under.y, 1e-12);
    EXPECT_NEAR((before.xmax - before.xmin) / (after.xmax - after.xmin),
                std::pow(2.0, w.notches / 4), 1e-9);
  }
}

TEST(Explorer, AMovedViewShowsTheOldPictureResampledAtOnce) {
  Explorer e(View{}, 160, 120, kThreads);
  wait_standing(e);
  const std::vector<uint8_t> old = e.picture();
  e.zoom_step(4);  // twice as close about the centre
  ASSERT_FALSE(e.standing());
  const std::vector<uint8_t>& now = e.picture();
  // Pixel (x, y) now shows the plane at old pixel (40 + x / 2, 30 + y / 2).
  for (int y = 0; y < 120; y += 7) {
    for (int x = 0; x < 160; x += 5) {
      const size_t at = (static_cast<size_t>(y) * 160 + x) * 3;
      const size_t was = (static_cast<size_t>(30 + y / 2) * 160 + 40 + x / 2) * 3;
      ASSERT_EQ(now[at], old[was]) << x << "," << y;
      ASSERT_EQ(now[at + 1], old[was + 1]);
      ASSERT_EQ(now[at + 2], old[was + 2]);
    }
  }
}

TEST(Explorer, StepsStayOnDecimalsAndInsideTheLimits) {
  Explorer e(View{}, 16, 12, 1);
  e.step_h(-1, false);
  EXPECT_EQ(e.view().h, 0.49);
  e.step_p(1, true);
  EXPECT_EQ(e.view().p, 0.5001);
  View low;
  low.h = 0.0001;
  low.p = 0.9999;
  Explorer edge(low, 16, 12, 1);
  edge.step_h(-1, true);
  edge.step_p(1, true);
  EXPECT_EQ(edge.view().h, 0.0001);
  EXPECT_EQ(edge.view().p, 0.9999);
  EXPECT_NE(edge.status().find("p stays between 0 and 1"), std::string::npos) << edge.status();
  for (int i = 0; i < 20; ++i) edge.double_iterations();
  EXPECT_EQ(edge.view().iterations, 2048);
  EXPECT_NE(edge.status().find("2048 iterations at most"), std::string::npos);
  for (int i = 0; i < 20; ++i) edge.halve_iterations();
  EXPECT_EQ(edge.view().iterations, 1);
  // Zooming out past the plane stops at its width and says so.
  for (int i = 0; i < 40; ++i) edge.zoom_step(-1);
  const FractalParams p = edge.drawn();
  EXPECT_EQ(p.xmax - p.xmin, 16.0);
  EXPECT_NE(edge.status().find("as wide as the view goes"), std::string::npos) << edge.status();
}

TEST(Explorer, SavesNeverReplaceAFileAndCarryRendersParameters) {
  WorkingFolder folder("torbanix-explore-save");
  Explorer e(View{}, 64, 48, kThreads);
  e.zoom_at(20, 20, 2);
  e.request_save();  // before it stands: saved when it does
  wait_standing(e);
  e.update();
  const std::optional<SaveResult> first = e.take_save_result();
  ASSERT_TRUE(first && first->ok) << (first ? first->error : "no save");
  EXPECT_NE(first->command.find("--output=" + first->file), std::string::npos);
  // The file's parameters make the same picture again.
  std::vector<std::string> from;
  std::string error;
  ASSERT_TRUE(options_from_png(first->file, &from, &error)) << error;
  from.push_back("--output=again.png");
  const RenderParse again = parse_render_options(from);
  ASSERT_TRUE(again.ok) << again.error;
  ASSERT_EQ(run_render(again.options, &error), 0) << error;
  EXPECT_EQ(test_support::read_png_rgb("again.png").rgb, e.picture());
  EXPECT_EQ(test_support::read_png_rgb(first->file).rgb, e.picture());

  // A name taken in the same second: -2, then -3; the file there is
  // untouched.
  const std::time_t when = std::time(nullptr) + 3600;
  { std::ofstream(saved_name(when, 1)) << "mine"; }
  EXPECT_EQ(save_picture(e.picture(), e.drawn(), 64, 48, 0, when, &error), saved_name(when, 2));
  EXPECT_EQ(save_picture(e.picture(), e.drawn(), 64, 48, 0, when, &error), saved_name(when, 3));
  std::ifstream kept(saved_name(when, 1));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "mine");
  EXPECT_EQ(saved_name(0, 1).substr(0, 17), "torbanix-explore-");
  EXPECT_EQ(saved_name(0, 2).substr(saved_name(0, 2).size() - 6), "-2.png");
}

}  // namespace
}  // namespace explore
