// Scheme c: the 3-3-2 colour cube with error diffusion.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/video_fixture.hpp"
#include "schemes/schemes.hpp"
#include "video/display.hpp"

namespace {

using video_test::VideoTest;
using Dac = pc::Adapter::DacEntry;

// Rows as a 640-column picture sees them.
class DitherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_info.x_res = 640;
    dither_rows = DitherRows{};
  }
  void TearDown() override { display_info.x_res = 0; }
  static int16_t* row(int channel, int parity) { return dither_rows.rows[channel][parity]; }
  static void fill(int16_t v) {
    for (auto& channel : dither_rows.rows)
      for (auto& r : channel)
        for (int16_t& e : r) e = v;
  }
};

TEST_F(DitherTest, SinglePixelAndTheErrorsItLeaves) {
  // Pixel in row 479 (parity 1): current row parity 1, next row parity 0.
  EXPECT_EQ(dither_332(0, 479, 100, 200, 50), 121);  // levels 3, 6, 1
  struct Case {
    int channel;
    int16_t current[3];  // entries 0, 1, 2
    int16_t next[2];     // entries 1, 2
  };
  const Case cases[] = {{kDitherRed, {-1, 0, -4}, {-3, -2}},
                        {kDitherGreen, {-2, 0, -8}, {-6, -4}},
                        {kDitherBlue, {-3, 0, -16}, {-11, -7}}};
  for (const Case& c : cases) {
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(row(c.channel, 1)[k], c.current[k]) << c.channel << " current " << k;
    EXPECT_EQ(row(c.channel, 0)[0], 0) << c.channel;
    for (int k = 0; k < 2; ++k)
      EXPECT_EQ(row(c.channel, 0)[k + 1], c.next[k]) << c.channel << " next " << k + 1;
    EXPECT_EQ(row(c.channel, 0)[3], 0);
    EXPECT_EQ(row(c.channel, 1)[3], 0);
  }
}

TEST_F(DitherTest, AConstantGreyRowAlternates) {
  const uint8_t expected[] = {146, 109};
  for (int16_t x = 0; x < 640; ++x)
    ASSERT_EQ(dither_332(x, 479, 128, 128, 128), expected[x & 1]) << x;
}

TEST_F(DitherTest, ErrorsReachTheRowProcessedNext) {
  display_info.x_res = 1;
  EXPECT_EQ(dither_332(0, 1, 100, 200, 50), 121);
  // Row 0 reads what row 1 left in its next row: (97, 194, 39) -> 3, 5, 0.
  EXPECT_EQ(dither_332(0, 0, 100, 200, 50), 116);
}

TEST_F(DitherTest, LevelBoundaries) {
  struct Case {
    int16_t r, g, b;
    uint8_t pixel;
    int16_t red_error, green_error, blue_error;
  };
  const Case cases[] = {
      {17, 0, 0, 0, 17, 0, 0},
      {18, 0, 0, 32, -18, 0, 0},
      {0, 17, 0, 0, 0, 17, 0},
      {0, 18, 0, 4, 0, -18, 0},
      {0, 0, 41, 0, 0, 0, 41},
      {0, 0, 42, 1, 0, 0, -43},
      {255, 255, 255, 255, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0},
      {53, 54, 125, 32 + 8 + 1, 17, -18, 40},
      {234, 233, 210, 224 + 24 + 3, -21, 15, -45},
      // Corrected components below 0 and above 255.
      {-20, 300, -100, 7 * 4, -20, 45, -100},
  };
  for (const Case& c : cases) {
    dither_rows = DitherRows{};
    EXPECT_EQ(dither_332(10, 8, c.r, c.g, c.b), c.pixel) << c.r << "," << c.g << "," << c.b;
    // The 7/16 share to the right-hand neighbour shows each error.
    EXPECT_EQ(row(kDitherRed, 0)[12], int16_t((7 * c.red_error) >> 4)) << c.r;
    EXPECT_EQ(row(kDitherGreen, 0)[12], int16_t((7 * c.green_error) >> 4)) << c.g;
    EXPECT_EQ(row(kDitherBlue, 0)[12], int16_t((7 * c.blue_error) >> 4)) << c.b;
  }
}

TEST_F(DitherTest, AccumulatedErrorCorrectsTheColour) {
  // A current-row entry of -30 takes red 10 to -20: level 0, error -20.
  row(kDitherRed, 0)[11] = -30;
  EXPECT_EQ(dither_332(10, 8, 10, 0, 0), 0);
  EXPECT_EQ(row(kDitherRed, 0)[12], (7 * -20) >> 4);
  // +20 takes 255 to 275: the top level, passing the excess on.
  dither_rows = DitherRows{};
  row(kDitherRed, 0)[11] = 20;
  EXPECT_EQ(dither_332(10, 8, 255, 0, 0), 224);
  EXPECT_EQ(row(kDitherRed, 0)[12], (7 * 20) >> 4);
}

TEST_F(DitherTest, PlusOnePassesNothingMinusOneAddsMinusOneToFourEntries) {
  // Red 1: level 0, error +1.
  dither_332(10, 8, 1, 0, 0);
  for (int p = 0; p < 2; ++p)
    for (int k = 0; k < kDitherRowEntries; ++k)
      ASSERT_EQ(row(kDitherRed, p)[k], 0) << p << " " << k;
  // Red 35: level 1, error -1. Shares to current x + 2 and x, next x + 1 and x + 2.
  dither_332(10, 8, 35, 0, 0);
  std::vector<int> changed_current, changed_next;
  for (int k = 0; k < kDitherRowEntries; ++k) {
    if (row(kDitherRed, 0)[k] != 0) {
      EXPECT_EQ(row(kDitherRed, 0)[k], -1);
      changed_current.push_back(k);
    }
    if (row(kDitherRed, 1)[k] != 0) {
      EXPECT_EQ(row(kDitherRed, 1)[k], -1);
      changed_next.push_back(k);
    }
  }
  EXPECT_EQ(changed_current, (std::vector<int>{10, 12}));
  EXPECT_EQ(changed_next, (std::vector<int>{11, 12}));
}

TEST_F(DitherTest, ColumnZeroClearsTheNextRowOnlyAndFeedsTheLeftGuard) {
  fill(9);
  for (auto& channel : dither_rows.rows)
    for (int16_t& e : channel[0]) e = 0;  // the current row: no error to pass on
  dither_332(0, 6, 0, 0, 0);
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k <= 641; ++k) ASSERT_EQ(row(c, 1)[k], 0) << c << " " << k;
    for (int k = 642; k < kDitherRowEntries; ++k) ASSERT_EQ(row(c, 1)[k], 9) << c << " " << k;
  }
  // The current row keeps what the previous row passed on: red 9 + 9 = 18
  // gives level 1 and error -18, whose 1/16 share goes to the guard entry 0.
  dither_rows = DitherRows{};
  row(kDitherRed, 0)[1] = 9;
  EXPECT_EQ(dither_332(0, 6, 9, 0, 0), 32);
  EXPECT_EQ(row(kDitherRed, 0)[0], -18 >> 4);
  EXPECT_EQ(row(kDitherRed, 0)[0], -2);
}

TEST_F(DitherTest, CallsWithoutColumnZeroClearNothing) {
  fill(3);
  // Like the snapshot's progress marks: right to left near the right edge.
  for (int16_t x = 639; x >= 600; --x) dither_332(x, 10, 0, 0, 0);
  for (int c = 0; c < 3; ++c)
    for (int p = 0; p < 2; ++p) {
      for (int k = 0; k < 600; ++k) ASSERT_EQ(row(c, p)[k], 3) << c << p << k;
      for (int k = 642; k < kDitherRowEntries; ++k) ASSERT_EQ(row(c, p)[k], 3) << c << p << k;
    }
}

TEST_F(DitherTest, OwnRowsOfAnyWidthFollowTheSameRule) {
  // Width 5, drawn bottom row first as the full render does.
  constexpr int kWidth = 5;
  std::vector<int16_t> storage(3 * 2 * (kWidth + 2), 0);
  int16_t* rows[3][2];
  for (int c = 0; c < 3; ++c)
    for (int p = 0; p < 2; ++p) rows[c][p] = storage.data() + (c * 2 + p) * (kWidth + 2);
  display_info.x_res = kWidth;
  clear_dither_rows(kWidth);
  for (int y = 3; y >= 0; --y)
    for (int x = 0; x < kWidth; ++x) {
      const auto r = int16_t((x * 53 + y * 31) & 255), g = int16_t((x * 97 + y * 7) & 255),
                 b = int16_t((x * 11 + y * 71) & 255);
      ASSERT_EQ(dither_332_rows(x, y, r, g, b, rows, kWidth),
                dither_332(int16_t(x), int16_t(y), r, g, b))
          << x << "," << y;
    }
  // Outside the picture: the colour alone, no accumulator touched.
  const std::vector<int16_t> before = storage;
  EXPECT_EQ(dither_332_rows(kWidth, 0, 100, 200, 50, rows, kWidth), 121);
  EXPECT_EQ(dither_332_rows(-1, 0, 100, 200, 50, rows, kWidth), 121);
  EXPECT_EQ(storage, before);
}

TEST_F(DitherTest, ClearingStopsAtTheRightGuardAndAtTheRowsEnd) {
  fill(4);
  clear_dither_rows(640);
  for (int k = 0; k <= 641; ++k) ASSERT_EQ(row(kDitherGreen, 1)[k], 0) << k;
  EXPECT_EQ(row(kDitherGreen, 1)[642], 4);
  fill(4);
  clear_dither_rows(2000);  // wider than the rows: all of them
  for (int k = 0; k < kDitherRowEntries; ++k) ASSERT_EQ(row(kDitherBlue, 0)[k], 0) << k;
}

class Dac332Test : public VideoTest {};

TEST_F(Dac332Test, ColourCubeOfEightEightFourLevels) {
  start_up("default");
  enter(0x101);
  load_332_dac();
  const auto& dac = machine->adapter().dac();
  struct Case {
    int entry;
    Dac value;
  };
  const Case cases[] = {{0, {0, 0, 0}},    {1, {0, 0, 21}},    {3, {0, 0, 63}},
                        {4, {0, 9, 0}},    {31, {0, 63, 63}},  {32, {9, 0, 0}},
                        {100, {27, 9, 0}}, {227, {63, 0, 63}}, {255, {63, 63, 63}}};
  for (const Case& c : cases) EXPECT_EQ(dac[size_t(c.entry)], c.value) << c.entry;
  for (int i = 0; i < 256; ++i)
    ASSERT_EQ(dac[size_t(i)],
              (Dac{uint8_t((i >> 5) * 9), uint8_t(((i >> 2) & 7) * 9), uint8_t((i & 3) * 21)}))
        << i;
}

}  // namespace
