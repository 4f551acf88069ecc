// The 837-colour master palette and the 256-level quantized index.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "app/state.hpp"
#include "fractal/palette.hpp"

namespace {

// Checks the palette builder and the index quantizer, both of which work through the global
// app_state. The fixture rebuilds the palette before each of its tests, while the quantizer tests
// only set color_index. Each part gets hand-picked values first, then a sweep of its whole range.
struct Entry {
  int index;
  int r, g, b;
};

class PaletteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clearing first means the entries checked come from this build, not from an earlier test.
    app_state.palette = MasterPalette{};
    build_master_palette();
  }
};

TEST_F(PaletteTest, ListedEntries) {
  const Entry cases[] = {
      {0, 0, 0, 0},      {1, 0, 0, 255},    {255, 0, 254, 255}, {256, 0, 255, 255},
      {447, 0, 255, 64}, {448, 0, 255, 63}, {510, 62, 193, 1},  {511, 63, 192, 0},
      {702, 254, 1, 0},  {703, 255, 0, 0},  {836, 122, 0, 133},
  };
  for (const Entry& c : cases) {
    const PaletteEntry& e = app_state.palette[static_cast<size_t>(c.index)];
    EXPECT_EQ((std::array<int, 3>{e.red, e.green, e.blue}), (std::array<int, 3>{c.r, c.g, c.b}))
        << "entry " << c.index;
  }
}

// Every entry against the closed form of its stretch.
TEST_F(PaletteTest, EveryEntryFollowsItsStretch) {
  // Starts at 1 because entry 0 is black and would fail the last assertion.
  for (int i = 1; i < kPaletteSize; ++i) {
    std::array<int, 3> want{};
    if (i <= 255) {
      want = {0, i - 1, 255};
    } else if (i <= 447) {
      want = {0, 255, 511 - i};
    } else if (i <= 510) {
      want = {i - 448, 703 - i, 511 - i};
    } else if (i <= 702) {
      want = {i - 448, 703 - i, 0};
    } else {
      want = {958 - i, 0, i - 703};
    }
    const PaletteEntry& e = app_state.palette[static_cast<size_t>(i)];
    ASSERT_EQ((std::array<int, 3>{e.red, e.green, e.blue}), want) << "entry " << i;
    ASSERT_FALSE(e.red == 0 && e.green == 0 && e.blue == 0) << "entry " << i << " is black";
  }
}

// Passes the index through app_state.color_index, which stays changed afterwards.
int quantized(int16_t index) {
  app_state.color_index = index;
  return quantized_index();
}

TEST(QuantizedIndexTest, ListedValues) {
  const int cases[][2] = {{0, 0}, {3, 0},     {4, 1},     {7, 2},
                          {8, 2}, {418, 127}, {835, 254}, {836, 255}};
  for (const auto& c : cases) EXPECT_EQ(quantized(static_cast<int16_t>(c[0])), c[1]) << c[0];
}

// Over the whole domain: the integer quotient, the extended product with the
// double nearest 255/836, and how often each value is reached.
TEST(QuantizedIndexTest, WholeDomain) {
  std::array<int, 256> hits{};
  // Divided in double, then widened. Only 0 and 836 give whole quotients, so at 836 a ratio
  // rounded low could truncate to 254.
  const long double ratio = 255.0 / 836.0;
  for (int16_t c = 0; c < kPaletteSize; ++c) {
    const int q = quantized(c);
    ASSERT_EQ(q, static_cast<int>(c * ratio)) << c;
    // The bounds must hold before q indexes hits.
    ASSERT_GE(q, 0);
    ASSERT_LE(q, 255);
    ++hits[static_cast<size_t>(q)];
  }
  int by_four = 0;
  int by_three = 0;
  for (int q = 0; q < 255; ++q) {
    if (hits[static_cast<size_t>(q)] == 4) ++by_four;
    if (hits[static_cast<size_t>(q)] == 3) ++by_three;
  }
  // The counts cover all 837 indices: 71 * 4 + 184 * 3 + 1, with 255 reached by 836 alone.
  EXPECT_EQ(by_four, 71);
  EXPECT_EQ(by_three, 184);
  EXPECT_EQ(hits[255], 1);
}

}  // namespace
