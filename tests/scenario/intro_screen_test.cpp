// The intro screen as a person sees it: the palette border, the titles, the
// demonstration picture and the key that stops it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics_scenarios.hpp"
#include "scenario_support.hpp"

namespace {

using namespace graphics_scenarios;
using scenario::Picture;
using scenario::RunResult;

const RunResult& intro_only() {
  static const RunResult run = scenario::run_headless(kLeaveIntro + "<Esc><poll:1>x");
  return run;
}

TEST(Intro, BorderShowsThePaletteAndNothingLiesOutsideIt) {
  const RunResult& run = intro_only();
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(events_named(run, "mode").front(), "mode 112");
  const Picture shot = run.screen(1);
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 480);
  InProcess oracle;
  auto entry = [&](int i) {
    const PaletteEntry& e = oracle.entry(i);
    return Rgb{e.red, e.green, e.blue};
  };
  // Each edge's entry by position, on the outer, a middle and the inner ring.
  for (int i : {0, 8, 15}) {
    EXPECT_EQ(at(shot, 111 + i, 39 + i), entry(1 + i)) << "top-left corner, ring " << i;
    EXPECT_EQ(at(shot, 320, 39 + i), entry(210)) << "top, ring " << i;
    EXPECT_EQ(at(shot, 528 - i, 200), entry(579)) << "right, ring " << i;
    EXPECT_EQ(at(shot, 400, 456 - i), entry(707)) << "bottom, ring " << i;
    EXPECT_EQ(at(shot, 111 + i, 300), entry(262)) << "left, ring " << i;
  }
  EXPECT_EQ(at(shot, 528, 456), entry(835)) << "bottom-right corner";
  // Outside the border everything is black; so is the inner square's edge.
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (x >= 111 && x <= 528 && y >= 39 && y <= 456) continue;
      ASSERT_EQ(at(shot, x, y), (Rgb{0, 0, 0})) << x << "," << y;
    }
  }
  for (int y = 55; y <= 440; ++y) {
    ASSERT_EQ(at(shot, 127, y), (Rgb{0, 0, 0})) << y;
    ASSERT_EQ(at(shot, 512, y), (Rgb{0, 0, 0})) << y;
  }
}

TEST(Intro, TitlesAreCentredAndPictureFillsItsWindow) {
  const Picture shot = intro_only().screen(1);
  const Rgb pink{255, 85, 150};
  // Each text line: glyph pixels in pink only within 320 - 4n ... 320 + 4n.
  const struct {
    int y, characters;
  } lines[] = {{70, 8}, {90, 41}, {340, 18}, {360, 22}, {380, 18}, {415, 35}};
  for (const auto& l : lines) {
    int first = 640, last = -1;
    for (int y = l.y; y < l.y + 16; ++y) {
      for (int x = 128; x < 512; ++x) {
        const Rgb c = at(shot, x, y);
        if (c == pink) {
          first = std::min(first, x);
          last = std::max(last, x);
        } else {
          ASSERT_EQ(c, (Rgb{0, 0, 0})) << x << "," << y;
        }
      }
    }
    EXPECT_GE(first, 320 - 4 * l.characters) << "line at y " << l.y;
    EXPECT_LT(first, 320 - 4 * l.characters + 8) << "line at y " << l.y;
    EXPECT_LT(last, 320 + 4 * l.characters) << "line at y " << l.y;
    EXPECT_GE(last, 320 + 4 * l.characters - 8) << "line at y " << l.y;
  }
  // The picture covers x 156-483, y 120-319 and nothing around it.
  int lit = 0;
  for (int y = 120; y <= 319; ++y) {
    for (int x = 156; x <= 483; ++x) lit += !(at(shot, x, y) == Rgb{0, 0, 0});
  }
  EXPECT_GT(lit, 328 * 200 * 9 / 10);
  for (int x = 128; x < 512; ++x) {
    EXPECT_EQ(at(shot, x, 119), (Rgb{0, 0, 0})) << x;
    EXPECT_EQ(at(shot, x, 320), (Rgb{0, 0, 0})) << x;
  }
  for (int y = 120; y <= 319; ++y) {
    EXPECT_EQ(at(shot, 155, y), (Rgb{0, 0, 0})) << y;
    EXPECT_EQ(at(shot, 484, y), (Rgb{0, 0, 0})) << y;
  }
}

TEST(Intro, KeyDuringThePictureStopsItAndOneMoreKeyLeaves) {
  // The thumbnails test for a key 480 times (8 x 60 rows); the intro picture
  // then once per row. The key comes at its 10th row.
  const RunResult run = scenario::run_headless("<poll:490>x<wait:1000>y<Esc><poll:1>x");
  ASSERT_EQ(run.status, 0) << run.err;
  // 1: the renderer reads the key that stopped it; 2: the intro's own key.
  ASSERT_EQ(run.screens(), 4);
  const std::vector<std::string> keys = events_named(run, "key");
  ASSERT_GE(keys.size(), 2u);
  EXPECT_EQ(keys[0], "key 120");
  EXPECT_EQ(keys[1], "key 121");
  EXPECT_TRUE(run.has_screen_text(3)) << "the form after the second key";

  const Picture stopped = run.screen(1);
  EXPECT_TRUE(run.screen(2).rgb == stopped.rgb);
  auto lit = [&](int y) {
    int n = 0;
    for (int x = 156; x <= 483; ++x) n += !(at(stopped, x, y) == Rgb{0, 0, 0});
    return n;
  };
  EXPECT_GT(lit(319), 300);
  EXPECT_GT(lit(310), 300);
  EXPECT_EQ(lit(309), 0);
  EXPECT_EQ(lit(120), 0);
  // The border and the titles were drawn before the picture started.
  const Picture whole = intro_only().screen(1);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (y >= 120 && y <= 319 && x >= 156 && x <= 483) continue;
      ASSERT_EQ(at(stopped, x, y), at(whole, x, y)) << x << "," << y;
    }
  }
}

}  // namespace
