// Scheme a (quantized master palette) and scheme b (greyscale).
#include <gtest/gtest.h>

#include <cstdint>

#include "support/video_fixture.hpp"
#include "app/state.hpp"
#include "fractal/palette.hpp"
#include "schemes/schemes.hpp"
#include "video/display.hpp"

namespace {

using video_test::VideoTest;
using Dac = pc::Adapter::DacEntry;

// Checks the two schemes that turn a picture into 256-entry palette pixels. Grey takes its pixel
// from the colour's luminance, while the quantized scheme ignores the colour and scales the
// master-palette index held in app_state. For each scheme the DAC contents are checked too, and
// for the quantized one also the way from put_pixel through video memory back to get_pixel.
TEST(GreyIndex, LuminanceCases) {
  struct Case {
    int16_t r, g, b;
    uint8_t value;
  };
  const Case cases[] = {{0, 0, 0, 0},        {255, 255, 255, 190}, {255, 0, 0, 57},
                        {0, 255, 0, 112},    {0, 0, 255, 21},      {128, 128, 128, 95},
                        {1, 1, 1, 0},        {10, 10, 10, 6},      {100, 150, 200, 105},
                        {255, 85, 150, 106}, {120, 120, 120, 89},  {80, 80, 80, 59}};
  for (const Case& c : cases)
    EXPECT_EQ(grey_index(c.r, c.g, c.b), c.value) << c.r << "," << c.g << "," << c.b;
}

TEST(GreyIndex, NoColourGoesAbove190) {
  int highest = 0;
  for (int16_t r = 0; r <= 255; ++r)
    for (int16_t g = 0; g <= 255; ++g)
      for (int16_t b = 0; b <= 255; ++b) {
        // The int16_t counters can pass 255 and end the loops; 8-bit ones would wrap round for
        // ever. The limit of 190 keeps pixels inside the entries that the grey palette sets.
        const int v = grey_index(r, g, b);
        if (v > highest) highest = v;
      }
  EXPECT_EQ(highest, 190);
}

class SchemeDacTest : public VideoTest {
 protected:
  void SetUp() override {
    start_up("default");
    enter(0x101);
  }
  const Dac& dac(int i) const { return machine->adapter().dac()[static_cast<size_t>(i)]; }
};

TEST_F(SchemeDacTest, GreyPaletteHas63LevelsWithTwoTintsThenWhite) {
  // A copy taken before loading, so the entries from 192 up can be compared with what they held.
  const auto before = machine->adapter().dac();
  load_grey_dac();
  struct Case {
    int entry;
    Dac value;
  };
  const Case cases[] = {{0, {0, 0, 0}},      {1, {0, 0, 1}},      {2, {1, 0, 1}},
                        {3, {1, 1, 1}},      {4, {1, 1, 2}},      {5, {2, 1, 2}},
                        {186, {62, 62, 62}}, {187, {62, 62, 63}}, {188, {63, 62, 63}},
                        {189, {63, 63, 63}}, {190, {63, 63, 63}}, {191, {63, 63, 63}}};
  for (const Case& c : cases) EXPECT_EQ(dac(c.entry), c.value) << c.entry;
  // Each level fills three entries: level 1 gives (1,1,1), (1,1,2) and (2,1,2) in entries 3 to 5.
  // Level 62 ends at entry 188.
  for (int k = 0; k <= 62; ++k) {
    const uint8_t l = uint8_t(k);
    ASSERT_EQ(dac(3 * k), (Dac{l, l, l})) << k;
    ASSERT_EQ(dac(3 * k + 1), (Dac{l, l, uint8_t(l + 1)})) << k;
    ASSERT_EQ(dac(3 * k + 2), (Dac{uint8_t(l + 1), l, uint8_t(l + 1)})) << k;
  }
  // Entries the rule never produces keep what the mode switch left.
  for (int i = 192; i <= 255; ++i) ASSERT_EQ(dac(i), before[size_t(i)]) << i;
}

TEST_F(SchemeDacTest, QuantizedPaletteSamplesTheMasterPalette) {
  // The quantized palette is sampled from the master palette, so this has to come first.
  build_master_palette();
  load_quantized_dac();
  struct Case {
    int entry;
    Dac value;
  };
  const Case cases[] = {{0, {0, 0, 0}},    {1, {0, 0, 63}},    {2, {0, 1, 63}},
                        {78, {0, 63, 63}}, {127, {0, 63, 23}}, {128, {0, 63, 23}},
                        {255, {30, 0, 33}}};
  for (const Case& c : cases) EXPECT_EQ(dac(c.entry), c.value) << c.entry;
  for (int i = 0; i <= 255; ++i) {
    // The integer division spreads 256 entries over indices 0 to 836: entry 1 takes index 3, entry
    // 128 takes 419 and entry 255 takes 836. The shift by 2 turns 8-bit levels into 6-bit ones.
    const PaletteEntry& p = app_state.palette[size_t(i * 836 / 255)];
    ASSERT_EQ(dac(i), (Dac{uint8_t(p.red >> 2), uint8_t(p.green >> 2), uint8_t(p.blue >> 2)})) << i;
  }
}

// Every master-palette index: its pixel shows the index itself or one of the
// four entries just below it, whatever colour the pixel is drawn with.
TEST_F(SchemeDacTest, QuantizedPixelsShowTheirOwnOrANearbyEntry) {
  build_master_palette();
  load_quantized_dac();
  app_state.scheme = SCHEME_QUANTIZED;
  struct Case {
    int16_t index;
    uint8_t pixel;
  };
  // The pixel is index * 255 / 836, cut off: index 3 gives 0, index 4 gives 1 and index 256 gives
  // 78.
  const Case cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {255, 77}, {256, 78}, {836, 255}};
  for (const Case& c : cases) {
    app_state.color_index = c.index;
    put_pixel(0, 0, 255, 0, 0);
    put_pixel(1, 0, 0, 0, 255);
    EXPECT_EQ(vram(0), c.pixel) << c.index;
    EXPECT_EQ(vram(1), c.pixel) << c.index;
  }
  for (int16_t c = 0; c < kPaletteSize; ++c) {
    app_state.color_index = c;
    put_pixel(7, 7, 0, 0, 0);
    // Maps the pixel back to the index it was sampled from. For index 255 the pixel is 77, which
    // shows index 252. The two divisions together lose less than 836 / 255 + 1, about 4.3, hence
    // the limit of 4 below.
    const int shown = (vram(7 * 640 + 7) * 836) / 255;
    ASSERT_LE(shown, c);
    ASSERT_GE(shown, c - 4);
    uint16_t r = 0, g = 0, b = 0;
    get_pixel(7, 7, &r, &g, &b);
    const PaletteEntry& p = app_state.palette[size_t(shown)];
    // Reading back gives the 6-bit level times 4, so a palette value of 255 returns as 252.
    ASSERT_EQ(r, (p.red >> 2) * 4) << c;
    ASSERT_EQ(g, (p.green >> 2) * 4) << c;
    ASSERT_EQ(b, (p.blue >> 2) * 4) << c;
  }
}

}  // namespace
