// Placement of the screen in the window (built with the window host only).
#ifdef TORBANIX_HAVE_SDL

#include "host/sdl/sdl_layout.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using host::place_screen;
using host::ScreenPlacement;

struct PlacementCase {
  // The drawable is the window's area in pixels; the screen is the emulated picture before
  // scaling, 400 lines for text and 480 for graphics in these rows.
  int drawable_w, drawable_h, screen_w, screen_h;
  bool integer_scale;
  int x, y, w, h;
  // Whole-number enlargement of each axis before the final fit. In these rows smooth is true
  // exactly when the enlarged screen differs in size from the picture.
  int prescale_x, prescale_y;
  bool smooth;
};

class PlacementTable : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTable, PictureAndSteps) {
  const PlacementCase& c = GetParam();
  // The last argument is the texture limit tested further down; with 0 the steps are not held
  // back.
  const ScreenPlacement p =
      place_screen(c.drawable_w, c.drawable_h, c.screen_w, c.screen_h, c.integer_scale, 0);
  EXPECT_EQ(p.picture.x, c.x);
  EXPECT_EQ(p.picture.y, c.y);
  EXPECT_EQ(p.picture.w, c.w);
  EXPECT_EQ(p.picture.h, c.h);
  EXPECT_EQ(p.prescale_x, c.prescale_x);
  EXPECT_EQ(p.prescale_y, c.prescale_y);
  EXPECT_EQ(p.smooth, c.smooth);
}

// Worked row: 640x480 in 1920x1080 is bounded by the height, so the width is 1080 * 4 / 3 = 1440
// and the left bar (1920 - 1440) / 2 = 240. 1440 / 640 = 2.25 rounds up to step 3, and 1920x1440
// is then smoothed down. With whole multiples only, 640x400 fits twice by height, giving 1280x800
// at 320,140.
INSTANTIATE_TEST_SUITE_P(
    Windows, PlacementTable,
    ::testing::Values(
        // Graphics at whole multiples: one sharp step, exact.
        PlacementCase{640, 480, 640, 480, false, 0, 0, 640, 480, 1, 1, false},
        PlacementCase{1280, 960, 640, 480, false, 0, 0, 1280, 960, 2, 2, false},
        // Text fills the same 4:3 picture: rows doubled or tripled, then smoothed down.
        PlacementCase{640, 480, 640, 400, false, 0, 0, 640, 480, 1, 2, true},
        PlacementCase{1280, 960, 640, 400, false, 0, 0, 1280, 960, 2, 3, true},
        // A wide window: pillarboxed; a tall one: letterboxed.
        PlacementCase{1920, 1080, 640, 480, false, 240, 0, 1440, 1080, 3, 3, true},
        PlacementCase{800, 800, 640, 480, false, 0, 100, 800, 600, 2, 2, true},
        PlacementCase{1000, 480, 640, 400, false, 180, 0, 640, 480, 1, 2, true},
        // Whole multiples only: square pixels, text keeps its 400 lines.
        PlacementCase{640, 480, 640, 480, true, 0, 0, 640, 480, 1, 1, false},
        PlacementCase{640, 480, 640, 400, true, 0, 40, 640, 400, 1, 1, false},
        PlacementCase{1920, 1080, 640, 480, true, 320, 60, 1280, 960, 2, 2, false},
        PlacementCase{1920, 1080, 640, 400, true, 320, 140, 1280, 800, 2, 2, false},
        // Smaller than one multiple: the smooth fit takes over.
        PlacementCase{320, 240, 640, 480, true, 0, 0, 320, 240, 1, 1, true}));

TEST(Placement, EveryWindowGetsACentredFourByThreePictureFromTheSmallestSharpStep) {
  for (int screen_h : {400, 480}) {
    // Strides of 37 and 41 bring in odd sizes and uneven ratios, where rounding errors would show.
    for (int w = 160; w <= 2600; w += 37) {
      for (int h = 120; h <= 2000; h += 41) {
        const ScreenPlacement p = place_screen(w, h, 640, screen_h, false, 0);
        // Names the window and screen in a failure, since the assertions below print only the
        // compared values.
        SCOPED_TRACE(testing::Message() << w << "x" << h << " screen height " << screen_h);
        ASSERT_GE(p.picture.x, 0);
        ASSERT_GE(p.picture.y, 0);
        ASSERT_LE(p.picture.x + p.picture.w, w);
        ASSERT_LE(p.picture.y + p.picture.h, h);
        // Touches two opposite sides and is centred between the others.
        ASSERT_TRUE(p.picture.w == w || p.picture.h == h);
        // Compared at double size to avoid halves; an odd leftover may put one more pixel on one
        // side. For 197x120 the picture is 160 wide, leaving 37, so x may be 18 or 19.
        ASSERT_LE(std::abs(2 * p.picture.x + p.picture.w - w), 1);
        ASSERT_LE(std::abs(2 * p.picture.y + p.picture.h - h), 1);
        // 4:3 to within the rounding of one pixel.
        ASSERT_LE(std::abs(p.picture.w * 3 - p.picture.h * 4), 4);
        // The sharp step reaches the picture's size, and one less would not.
        ASSERT_GE(640 * p.prescale_x, p.picture.w);
        // Rows have their own step: 400 lines shown 480 high need 2, while 640 columns shown 640
        // wide need 1.
        ASSERT_GE(screen_h * p.prescale_y, p.picture.h);
        // A step of 1 is the floor, even for a picture smaller than the screen, so there is no
        // smaller step to compare with.
        if (p.prescale_x > 1) {
          ASSERT_LT(640 * (p.prescale_x - 1), p.picture.w);
        }
        if (p.prescale_y > 1) {
          ASSERT_LT(screen_h * (p.prescale_y - 1), p.picture.h);
        }
      }
    }
  }
}

TEST(Placement, SharpStepStaysWithinTheRenderersTextureLimit) {
  // Unlimited, 8000 / 640 = 12.5 would need step 13, a texture 8320 wide. Under 4096 the columns
  // can go no further than 6 and the rows no further than 10.
  const ScreenPlacement p = place_screen(8000, 6000, 640, 400, false, 4096);
  EXPECT_LE(640 * p.prescale_x, 4096);
  EXPECT_LE(400 * p.prescale_y, 4096);
  EXPECT_GE(p.prescale_x, 1);
  EXPECT_TRUE(p.smooth);
  // The limit costs sharpness only; the picture still fills the whole window.
  EXPECT_EQ(p.picture.w, 8000);
  EXPECT_EQ(p.picture.h, 6000);
}

TEST(DefaultWindowScale, LargestMultipleThatFitsTheDesktopAtMostTwo) {
  struct Case {
    int w, h, scale;
  };
  // Scale 2 is 1280x960, yet a desktop 990 high gets 1 and one 1000 high gets 2, so some height is
  // kept free beyond the picture. 600x400 still gets 1, never 0.
  for (const Case& c : {Case{1920, 1040, 2}, Case{1280, 1024, 2}, Case{1280, 1000, 2},
                        Case{1280, 990, 1}, Case{1280, 800, 1}, Case{1200, 1024, 1},
                        Case{800, 600, 1}, Case{3840, 2100, 2}, Case{600, 400, 1}}) {
    EXPECT_EQ(host::default_window_scale(c.w, c.h), c.scale) << c.w << "x" << c.h;
  }
}

TEST(WindowSizeWithin, NeverLargerThanTheDesktop) {
  struct Case {
    int scale, usable_w, usable_h, w, h;
  };
  // The rows fit 40 pixels of height kept free: scale 2 needs 960 + 40 = 1000, so 999 drops to 1.
  // When even scale 1 does not fit, the size shrinks at 4:3: 440 - 40 = 400 high gives 533 wide,
  // and 240 - 40 = 200 gives 267.
  for (const Case& c :
       {Case{16, 1920, 1080, 1280, 960}, Case{2, 1920, 1080, 1280, 960},
        Case{1, 1920, 1080, 640, 480}, Case{3, 1920, 1080, 1280, 960},
        Case{16, 3840, 2160, 2560, 1920}, Case{4, 7680, 4320, 2560, 1920},
        Case{2, 1280, 1000, 1280, 960}, Case{2, 1280, 999, 640, 480}, Case{1, 640, 520, 640, 480},
        Case{1, 600, 440, 533, 400}, Case{1, 320, 240, 267, 200}}) {
    const host::PixelSize s = host::window_size_within(c.scale, c.usable_w, c.usable_h);
    EXPECT_EQ(s.w, c.w) << c.scale << " on " << c.usable_w << "x" << c.usable_h;
    EXPECT_EQ(s.h, c.h) << c.scale << " on " << c.usable_w << "x" << c.usable_h;
    // Checks the bound itself, apart from the expected sizes in the table.
    EXPECT_LE(s.w, c.usable_w);
    EXPECT_LE(s.h, c.usable_h);
  }
}

}  // namespace

#endif  // TORBANIX_HAVE_SDL
