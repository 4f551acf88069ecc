// The same picture drawn in true colour and in each 256-colour scheme, saved
// with Tab: every 256-colour file is the true-colour file put through that
// scheme's pixel rule and shown through that scheme's DAC palette. This ties
// together the renderer's drawing order (the dither errors run from the
// bottom row up), the scheme dispatch of put_pixel, the palette loaded after
// the mode switch, and the snapshot's reading of colours from the DAC.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/state.hpp"
#include "fractal/palette.hpp"
#include "graphics_scenarios.hpp"
#include "scenario_support.hpp"
#include "schemes/schemes.hpp"

namespace {

using namespace graphics_scenarios;
using scenario::RunResult;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr std::size_t kFileBytes = 18 + std::size_t(kWidth) * kHeight * 3;

using Dac = std::array<Rgb, 256>;  // 6-bit components

// The picture of the default parameters in one scheme (menu letter), saved.
std::string saved_picture(char letter) {
  const bool true_colour = letter == 'e';
  const std::string keys = kLeaveIntro + kAcceptForm + letter +
                           (true_colour ? "01x" + kAfterTrueColour : kAfterMenu256) + "<Tab>" +
                           "<wait:100>x<wait:100>x<wait:100>x<Esc><poll:1>x";
  const RunResult run = scenario::run_headless(keys);
  EXPECT_EQ(run.status, 0) << run.err;
  return run.file("torban00.tga");
}

Rgb file_pixel(const std::string& file, int x, int y) {
  const std::size_t i = 18 + (std::size_t(y) * kWidth + std::size_t(x)) * 3;
  return Rgb{uint8_t(file[i + 2]), uint8_t(file[i + 1]), uint8_t(file[i])};
}

Rgb times_four(const Rgb& c) { return Rgb{uint8_t(c.r * 4), uint8_t(c.g * 4), uint8_t(c.b * 4)}; }

// The palettes as the schemes define them, written out independently.
Dac quantized_dac() {
  Dac d{};
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry& e = app_state.palette[std::size_t(i * 836 / 255)];
    d[std::size_t(i)] = Rgb{uint8_t(e.red >> 2), uint8_t(e.green >> 2), uint8_t(e.blue >> 2)};
  }
  return d;
}

Dac grey_dac() {
  Dac d{};
  for (int k = 0; k <= 62; ++k) {
    const auto v = uint8_t(k), w = uint8_t(k + 1);
    d[std::size_t(3 * k)] = Rgb{v, v, v};
    d[std::size_t(3 * k + 1)] = Rgb{v, v, w};
    d[std::size_t(3 * k + 2)] = Rgb{w, v, w};
  }
  for (int i = 189; i <= 191; ++i) d[std::size_t(i)] = Rgb{63, 63, 63};
  return d;
}

Dac hsv_dac() {
  Dac d{};
  d[0] = Rgb{0, 0, 0};
  d[64] = Rgb{63, 63, 63};
  d[128] = Rgb{31, 31, 31};
  d[192] = Rgb{48, 48, 48};
  const double sv[4][2] = {{0.5, 0.5}, {1.0, 0.5}, {0.5, 1.0}, {1.0, 1.0}};
  for (int n = 1; n <= 63; ++n) {
    for (int q = 0; q < 4; ++q) {
      int16_t r = 0, g = 0, b = 0;
      hsv_to_rgb(n * 360.0 / 64.0, sv[q][0], sv[q][1], &r, &g, &b);
      d[std::size_t(n + 64 * q)] = Rgb{uint8_t(r), uint8_t(g), uint8_t(b)};
    }
  }
  return d;
}

Dac cube_dac() {
  Dac d{};
  for (int i = 0; i < 256; ++i)
    d[std::size_t(i)] =
        Rgb{uint8_t((i >> 5) * 9), uint8_t(((i >> 2) & 7) * 9), uint8_t((i & 3) * 21)};
  return d;
}

// Pixels of `scheme_file` that differ from the true-colour picture put through
// `index_of` and shown through `dac`. `index_of` is called in the renderer's
// order: rows from the bottom up, each from the left.
template <typename IndexOf>
std::size_t differing(const std::string& true_colour, const std::string& scheme_file,
                      const Dac& dac, IndexOf index_of) {
  std::size_t bad = 0;
  for (int y = kHeight - 1; y >= 0; --y) {
    for (int x = 0; x < kWidth; ++x) {
      const Rgb c = file_pixel(true_colour, x, y);
      const uint8_t index = index_of(x, y, c);
      const Rgb want = times_four(dac[index]);
      const Rgb got = file_pixel(scheme_file, x, y);
      if (!(got == want) && ++bad <= 3)
        ADD_FAILURE() << "pixel " << x << "," << y << " of colour " << c << ": " << got
                      << ", expected " << want << " (entry " << int(index) << ")";
    }
  }
  return bad;
}

TEST(SchemeSnapshots, EachSchemeShowsTheTrueColourPictureThroughItsRuleAndPalette) {
  const std::string true_colour = saved_picture('e');
  ASSERT_EQ(true_colour.size(), kFileBytes);

  build_master_palette();
  std::map<std::array<uint8_t, 3>, int16_t> index_of_colour;  // every entry is a distinct colour
  for (int16_t i = 0; i < kPaletteSize; ++i) {
    const PaletteEntry& e = app_state.palette[std::size_t(i)];
    index_of_colour[{e.red, e.green, e.blue}] = i;
  }

  {
    SCOPED_TRACE("a: pseudo-quantized");
    const std::string file = saved_picture('a');
    ASSERT_EQ(file.size(), kFileBytes);
    EXPECT_EQ(differing(true_colour, file, quantized_dac(),
                        [&](int, int, const Rgb& c) {
                          const auto found = index_of_colour.find({c.r, c.g, c.b});
                          if (found == index_of_colour.end()) {
                            ADD_FAILURE() << c << " is not a master-palette colour";
                            return uint8_t{0};
                          }
                          app_state.color_index = found->second;
                          return uint8_t(quantized_index());
                        }),
              0u);
  }
  {
    SCOPED_TRACE("b: greyscale");
    const std::string file = saved_picture('b');
    ASSERT_EQ(file.size(), kFileBytes);
    EXPECT_EQ(differing(true_colour, file, grey_dac(),
                        [](int, int, const Rgb& c) { return grey_index(c.r, c.g, c.b); }),
              0u);
  }
  {
    SCOPED_TRACE("c: dithered 3-3-2");
    const std::string file = saved_picture('c');
    ASSERT_EQ(file.size(), kFileBytes);
    // Error rows of our own, cleared as a dithered picture starts.
    std::vector<int16_t> storage(3 * 2 * (kWidth + 2), 0);
    int16_t* rows[3][2];
    for (int c = 0; c < 3; ++c)
      for (int p = 0; p < 2; ++p) rows[c][p] = storage.data() + (c * 2 + p) * (kWidth + 2);
    EXPECT_EQ(differing(true_colour, file, cube_dac(),
                        [&](int x, int y, const Rgb& c) {
                          return dither_332_rows(x, y, c.r, c.g, c.b, rows, kWidth);
                        }),
              0u);
  }
  {
    SCOPED_TRACE("d: HSV");
    const std::string file = saved_picture('d');
    ASSERT_EQ(file.size(), kFileBytes);
    EXPECT_EQ(differing(true_colour, file, hsv_dac(),
                        [](int, int, const Rgb& c) { return hsv_index(c.r, c.g, c.b); }),
              0u);
  }
}

}  // namespace
