// Scheme d: the colour-space conversions, the pixel rule and the palette.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "support/video_fixture.hpp"
#include "schemes/schemes.hpp"
#include "video/display.hpp"

namespace {

using video_test::VideoTest;
using Dac = pc::Adapter::DacEntry;

// Checks the chain behind scheme d: colour to hue, saturation and value, hue back to DAC levels,
// colour to palette entry, and the loaded palette itself. The two small helpers wrap the
// conversions so results can be compared as one value. The pixel rule and the palette must agree
// on one layout: four quarters of 64 entries, each with a grey first and 63 hues after it.
struct Hsv {
  double hue, saturation, value;
};

Hsv to_hsv(int16_t r, int16_t g, int16_t b) {
  // The conversion cannot yield -7, so an output it failed to write would show up in the
  // comparison.
  Hsv out{-7, -7, -7};
  rgb_to_hsv(r, g, b, &out.hue, &out.saturation, &out.value);
  return out;
}

Dac to_rgb(double hue, double s, double v) {
  int16_t r = -7, g = -7, b = -7;
  hsv_to_rgb(hue, s, v, &r, &g, &b);
  return Dac{uint8_t(r), uint8_t(g), uint8_t(b)};
}

TEST(RgbToHsv, PrimariesGreysAndAPureRedOf360) {
  struct Case {
    int16_t r, g, b;
    Hsv expected;
  };
  // Pure red must give hue 360, not 0, while greys have hue 0 and saturation 0. For 128, 64, 64
  // the saturation is (128 - 64) / 128 = 0.5.
  const Case cases[] = {{0, 0, 0, {0, 0, 0}},
                        {255, 255, 255, {0, 0, 1}},
                        {255, 0, 0, {360, 1, 1}},
                        {0, 255, 0, {120, 1, 1}},
                        {0, 0, 255, {240, 1, 1}},
                        {255, 255, 0, {60, 1, 1}},
                        {0, 255, 255, {180, 1, 1}},
                        {255, 0, 255, {300, 1, 1}},
                        {128, 64, 64, {360, 0.5, 128 / 255.0}}};
  for (const Case& c : cases) {
    const Hsv got = to_hsv(c.r, c.g, c.b);
    EXPECT_EQ(got.hue, c.expected.hue) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(got.saturation, c.expected.saturation) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(got.value, c.expected.value) << c.r << "," << c.g << "," << c.b;
  }
  // The hue is 60 * 128 / 255, about 30.1.
  const Hsv orange = to_hsv(255, 128, 0);
  EXPECT_GT(orange.hue, 30.0);
  EXPECT_LT(orange.hue, 30.5);
  // Some green and no blue: just above 0; some blue: just below 360.
  EXPECT_GT(to_hsv(255, 10, 0).hue, 0.0);
  EXPECT_LT(to_hsv(255, 10, 0).hue, 5.0);
  EXPECT_LT(to_hsv(255, 0, 10).hue, 360.0);
  EXPECT_GT(to_hsv(255, 0, 10).hue, 355.0);
}

TEST(HsvToRgb, SectorsTheWrapAt360AndHuesOutOfRange) {
  struct Case {
    double hue, s, v;
    Dac expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Levels are cut off, not rounded: 0.5 * 63 = 31.5 gives 31. For hue 30, saturation 0.5 and
  // value 0.8 the parts are 0.8, 0.6 and 0.4, which times 63 give 50, 37 and 25.
  const Case cases[] = {
      {360, 1, 1, {63, 0, 0}},
      {0, 1, 1, {63, 0, 0}},
      {120, 1, 1, {0, 63, 0}},
      {0, 0, 1, {63, 63, 63}},
      {240, 1, 0.5, {0, 0, 31}},
      {30, 0.5, 0.8, {50, 37, 25}},
      {60, 1, 1, {63, 63, 0}},
      {180, 1, 1, {0, 63, 63}},
      {300, 1, 1, {63, 0, 63}},
      {359.9, 1, 1, {63, 0, 0}},
      // Outside 0-360: black, and no undefined conversion for the odd values.
      {-0.001, 1, 1, {0, 0, 0}},
      {-60, 1, 1, {0, 0, 0}},
      {360.001, 1, 1, {0, 0, 0}},
      {420, 1, 1, {0, 0, 0}},
      {nan, 1, 1, {0, 0, 0}},
      {inf, 1, 1, {0, 0, 0}},
      {-inf, 1, 1, {0, 0, 0}},
      {1e300, 1, 1, {0, 0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(to_rgb(c.hue, c.s, c.v), c.expected) << c.hue << " " << c.s << " " << c.v;
}

TEST(HsvIndex, PureColoursGreysAndThresholds) {
  struct Case {
    int16_t r, g, b;
    uint8_t index;
  };
  // Pure green has hue 120, and 120 * 64 / 360 cuts to 21; being bright and saturated it goes to
  // 192 + 21 = 213. Red at 360 stays at 63 in its quarter instead of running into the next. A
  // saturation of 0.2, as in 255, 204, 204, still counts as grey, while 203 does not. Greys change
  // entry between 63 and 64, 127 and 128, and 204 and 205.
  const Case cases[] = {
      // pure colours
      {255, 0, 0, 255},
      {0, 255, 0, 213},
      {0, 0, 255, 234},
      {255, 255, 0, 202},
      {0, 255, 255, 224},
      {255, 0, 255, 245},
      {0, 128, 0, 213},
      // greys
      {63, 63, 63, 0},
      {64, 64, 64, 128},
      {127, 127, 127, 128},
      {128, 128, 128, 192},
      {204, 204, 204, 192},
      {205, 205, 205, 64},
      {0, 0, 0, 0},
      {255, 255, 255, 64},
      // saturation at a threshold
      {255, 204, 204, 64},
      {255, 203, 203, 191},
      {128, 64, 64, 191},
      // dark but saturated
      {10, 5, 5, 63},
      {30, 20, 10, 69},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hsv_index(c.r, c.g, c.b), c.index) << c.r << "," << c.g << "," << c.b;
}

class HsvDacTest : public VideoTest {};

TEST_F(HsvDacTest, FourQuartersOfHuesAndFourGreys) {
  start_up("default");
  enter(0x101);
  load_hsv_dac();
  const auto& dac = machine->adapter().dac();
  struct Case {
    int entry;
    Dac value;
  };
  const Case cases[] = {
      {0, {0, 0, 0}},      {64, {63, 63, 63}}, {128, {31, 31, 31}}, {192, {48, 48, 48}},
      {1, {31, 17, 15}},   {2, {31, 18, 15}},  {11, {31, 31, 15}},  {21, {16, 31, 15}},
      {32, {15, 31, 31}},  {43, {16, 15, 31}}, {63, {31, 15, 17}},  {65, {31, 2, 0}},
      {96, {0, 31, 31}},   {127, {31, 0, 2}},  {129, {63, 34, 31}}, {160, {31, 63, 63}},
      {191, {63, 31, 34}}, {193, {63, 5, 0}},  {224, {0, 63, 63}},  {255, {63, 0, 5}},
  };
  for (const Case& c : cases) EXPECT_EQ(dac[size_t(c.entry)], c.value) << c.entry;
  // Starts at 1 because the first entry of each quarter holds a grey. Neighbouring hues are 5.625
  // degrees apart, so n = 32 is 180, cyan, and appears at full strength in entry 192 + 32 = 224.
  for (int n = 1; n <= 63; ++n) {
    const double hue = n * 360.0 / 64;
    ASSERT_EQ(dac[size_t(n)], to_rgb(hue, 0.5, 0.5)) << n;
    ASSERT_EQ(dac[size_t(n + 64)], to_rgb(hue, 1, 0.5)) << n;
    ASSERT_EQ(dac[size_t(n + 128)], to_rgb(hue, 0.5, 1)) << n;
    ASSERT_EQ(dac[size_t(n + 192)], to_rgb(hue, 1, 1)) << n;
  }
}

}  // namespace
