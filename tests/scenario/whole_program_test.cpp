// The whole program through the real binary, beyond the happy path itself:
// the farewell animation after a full session, thumbnails that a key cut
// short at start-up, and the silent fall-back of a card whose 112h cannot be
// entered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics_scenarios.hpp"
#include "scenario_support.hpp"

namespace {

using namespace graphics_scenarios;
using scenario::RunResult;

// The happy path (a true-colour picture saved, a second one in scheme c),
// with the key that ends the farewell after `frames` frames.
std::string happy_path_ending_after(int frames) {
  return kLeaveIntro + kAcceptForm + "e" + "01x" + kAfterTrueColour + "<Tab>" + "<wait:100>x" +
         "<wait:100>x" + "<wait:100>x" + kAcceptForm + "c" + kAfterMenu256 + "x" + "<wait:100>x" +
         "<Esc>" + "<poll:" + std::to_string(frames) + ">x";
}

TEST(WholeProgram, FarewellAfterAFullSessionPlaysThumbnailOneThenTwo) {
  // Screen 30 is the farewell in both runs; everything before it is the same.
  const RunResult one = scenario::run_headless(happy_path_ending_after(1));
  const RunResult two = scenario::run_headless(happy_path_ending_after(2));
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(two.status, 0) << two.err;
  ASSERT_EQ(one.screens(), 30);
  ASSERT_EQ(two.screens(), 30);
  for (int n = 1; n < 30; ++n) {
    ASSERT_TRUE(one.screen(n).rgb == two.screen(n).rgb) << "screen " << n;
  }
  InProcess oracle;
  EXPECT_EQ(thumbnail_mismatch(one.screen(30), oracle.thumbnail(kThumbnailP[1]), oracle), "");
  EXPECT_EQ(thumbnail_mismatch(two.screen(30), oracle.thumbnail(kThumbnailP[2]), oracle), "");
  // Around the thumbnail the two frames are the same screen.
  const scenario::Picture a = one.screen(30), b = two.screen(30);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (x >= 280 && x <= 359 && y >= 210 && y <= 269) continue;
      ASSERT_EQ(at(a, x, y), at(b, x, y)) << x << "," << y;
    }
  }
  // The second frame waited for one more retrace and 75 ms.
  const long end_one = std::stol(one.event_lines().back());
  const long end_two = std::stol(two.event_lines().back());
  EXPECT_GE(end_two - end_one, 75);
  EXPECT_LE(end_two - end_one, 75 + 34);
}

TEST(WholeProgram, ThumbnailStoppedByAKeyAtStartUpIsStillCompleteInTheFarewell) {
  // The first key waits from the start: it stops the first thumbnail after
  // its first row and is used up there (its screen is the loading box). The
  // intro then needs a key of its own. The 14th farewell frame shows
  // thumbnail 0, the 7th thumbnail 7: both complete.
  struct Frame {
    int polls, thumbnail;
  };
  for (const Frame f : {Frame{14, 0}, Frame{7, 7}}) {
    const RunResult run =
        scenario::run_headless("x<wait:1000>y<Esc><poll:" + std::to_string(f.polls) + ">z");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.screens(), 4);
    EXPECT_NE(run.screen_row(1, 13).find("Loading . . . please be patient: 8"), std::string::npos)
        << run.screen_row(1, 13);
    EXPECT_EQ(events_named(run, "key"),
              (std::vector<std::string>{"key 120", "key 121", "key 27", "key 122"}));
    InProcess oracle;
    EXPECT_EQ(thumbnail_mismatch(run.screen(4), oracle.thumbnail(kThumbnailP[f.thumbnail]), oracle),
              "")
        << "thumbnail " << f.thumbnail;
  }
}

TEST(WholeProgram, CardWhose112hCannotBeEnteredFallsBackSilently) {
  const RunResult run =
      scenario::run_headless(kLeaveIntro + "<Esc><poll:1>x", {"--adapter=broken-112h"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(events_named(run, "mode"),
            (std::vector<std::string>{"mode 101", "mode 3", "mode 101", "mode 3"}))
      << "intro in 101h, the form, the farewell, the quit";
  EXPECT_TRUE(events_named(run, "tone").empty()) << "no beep either";
}

}  // namespace
