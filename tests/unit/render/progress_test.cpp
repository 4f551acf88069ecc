// The progress bar's text.
#include "render/progress.hpp"

#include <gtest/gtest.h>

namespace {

// Fixes the whole line for four states: the bar has 30 cells, and the time left is projected from
// the time elapsed.
TEST(ProgressTest, BarShowsFramePercentElapsedAndLeft) {
  EXPECT_EQ(Progress::bar_text(3, 24, 0.5, 12.4),
            "frame 3/24 [###############---------------]  50%  0:12 elapsed  0:12 left");
  // A quarter of 30 cells is 7.5, drawn as 7; 75 s for one quarter leaves 225 s, or 3:45.
  EXPECT_EQ(Progress::bar_text(0, 0, 0.25, 75),
            "rendering [#######-----------------------]  25%  1:15 elapsed  3:45 left");
  EXPECT_EQ(Progress::bar_text(0, 0, 0, 0.1),
            "rendering [------------------------------]   0%  0:00 elapsed  -:-- left");
  EXPECT_EQ(Progress::bar_text(0, 0, 1, 3725),
            "rendering [##############################] 100%  1:02:05 elapsed  0:00 left");
}

}  // namespace
