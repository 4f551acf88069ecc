// The sixel encoder, decoded back: exact colours where there are few, close
// ones where there are more than registers.
#include "host/terminal/sixel.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace {

using host::Rgb;

// Decodes one sixel image: its size from the raster attributes, -1 for a
// pixel never set. Colours come back from the format's percent.
struct Decoded {
  int width = 0, height = 0;
  bool transparent = false;     // P2 = 1
  std::vector<int32_t> pixels;  // 0xRRGGBB, -1 unset
  int below = 0;                // sixel bits set below the declared height
};

// Walks the image by its leading bytes: '"' declares the size, '#' picks or defines a colour, '!'
// repeats, '$' and '-' move the position, and '?' to '~' carry pixels. The size has to come before
// the first pixel data, because that is where the pixel array is allocated.
Decoded decode_sixel(const std::string& s) {
  Decoded d;
  EXPECT_EQ(s.substr(0, 2), "\x1bP");
  std::size_t i = 2;
  std::string params;
  while (i < s.size() && s[i] != 'q') params += s[i++];
  d.transparent = params == "0;1;0";
  ++i;
  EXPECT_EQ(s.substr(s.size() - 2), "\x1b\\");
  std::map<int, int32_t> colors;
  int color = 0, x = 0, band = 0;
  // Reads the digits at i and stops at the first other byte, giving 0 when there are none. It
  // doesn't skip separators, so callers step over the introducer or ';' first.
  auto number = [&]() {
    int n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') n = n * 10 + (s[i++] - '0');
    return n;
  };
  // A data character is '?' plus six bits, the lowest bit being the top pixel: '~' is 126 - 63 =
  // 63, a full column. Clear bits leave the pixel as it was, and x advances even for '?', which
  // draws nothing.
  auto put = [&](char c, int count) {
    const int bits = c - '?';
    for (int k = 0; k < count; ++k, ++x)
      for (int b = 0; b < 6; ++b) {
        if (!(bits & (1 << b))) continue;
        const int y = band * 6 + b;
        // Bits to the right of the declared width are counted here too, and the early exit keeps
        // the write below inside the array.
        if (y >= d.height || x >= d.width) {
          ++d.below;
          continue;
        }
        d.pixels[static_cast<std::size_t>(y) * d.width + x] = colors[color];
      }
  };
  // The last two bytes are the terminator checked above, not picture data.
  while (i < s.size() - 2) {
    const char c = s[i];
    if (c == '"') {
      ++i;
      // The first two raster numbers, the pixel aspect ratio, are read only to get past them.
      number();
      ++i;
      number();
      ++i;
      d.width = number();
      ++i;
      d.height = number();
      d.pixels.assign(static_cast<std::size_t>(d.width) * d.height, -1);
    } else if (c == '#') {
      ++i;
      color = number();
      // "#5" alone selects register 5, while "#5;2;100;0;0" also defines it, as full red.
      // Components are percentages, so 50 becomes 50 * 255 / 100 = 127.
      if (i < s.size() && s[i] == ';') {
        ++i;
        EXPECT_EQ(number(), 2);  // RGB
        int v[3];
        for (int& k : v) {
          ++i;
          k = number() * 255 / 100;
        }
        colors[color] = v[0] << 16 | v[1] << 8 | v[2];
      }
    } else if (c == '!') {
      ++i;
      const int count = number();
      put(s[i++], count);
    } else if (c == '$') {
      // Back to the left edge of the same band, so that another colour can be laid over the
      // columns already drawn.
      x = 0;
      ++i;
    } else if (c == '-') {
      x = 0;
      ++band;
      ++i;
    } else if (c >= '?' && c <= '~') {
      put(c, 1);
      ++i;
    } else {
      ADD_FAILURE() << "unexpected byte " << static_cast<int>(c) << " at " << i;
      break;
    }
  }
  return d;
}

// The colour expected after a trip through whole percent: 37 rounds to 15 %, which decodes to 38.
// The last step must match the decoder's arithmetic, or exact comparisons would fail.
int32_t percent_rgb(Rgb c) {
  auto p = [](uint8_t v) { return (v * 100 + 127) / 255 * 255 / 100; };
  return p(c.r) << 16 | p(c.g) << 8 | p(c.b);
}

std::vector<Rgb> stripes(int width, int height, int colors) {
  std::vector<Rgb> px(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The colour changes every three pixels and shifts from row to row, giving both runs and
      // breaks. Blue is 255 - k, so different k below 256 always give different colours.
      const int k = (x / 3 + y * 7) % colors;
      px[static_cast<std::size_t>(y) * width + x] = {static_cast<uint8_t>(k * 37),
                                                     static_cast<uint8_t>(k * 11),
                                                     static_cast<uint8_t>(255 - k)};
    }
  return px;
}

TEST(TerminalSixel, FewColoursComeBackExactly) {
  // Heights that end inside a sixel row, and one that does not.
  for (int height : {13, 24, 1}) {
    // With six rows to a band, 13 leaves one row in the third band, 24 fills four bands and 1 uses
    // a single row of one.
    const auto px = stripes(101, height, 200);
    const auto image = host::index_colors(px.data(), 101, height);
    EXPECT_LE(image.palette.size(), 200u);
    const Decoded d = decode_sixel(host::encode_sixel(image));
    ASSERT_EQ(d.width, 101);
    ASSERT_EQ(d.height, height);
    EXPECT_TRUE(d.transparent);  // unset pixels keep what is below
    EXPECT_EQ(d.below, 0);       // nothing drawn past the height
    for (std::size_t k = 0; k < px.size(); ++k)
      ASSERT_EQ(d.pixels[k], percent_rgb(px[k])) << "pixel " << k << " of height " << height;
  }
}

TEST(TerminalSixel, ManyColoursComeBackClose) {
  // A gradient of 64 x 48 distinct colours: more than the registers.
  const int w = 256, h = 48;
  std::vector<Rgb> px(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px[static_cast<std::size_t>(y) * w + x] = {
          static_cast<uint8_t>(x), static_cast<uint8_t>(y * 5), static_cast<uint8_t>(255 - x / 2)};
  const auto image = host::index_colors(px.data(), w, h);
  EXPECT_EQ(image.palette.size(), static_cast<std::size_t>(host::kSixelColors));
  const Decoded d = decode_sixel(host::encode_sixel(image));
  int worst = 0;
  for (std::size_t k = 0; k < px.size(); ++k) {
    // An unset pixel is -1 and would split into meaningless channels below, so it has to stop the
    // test first.
    ASSERT_GE(d.pixels[k], 0);
    const int r = d.pixels[k] >> 16, g = (d.pixels[k] >> 8) & 255, b = d.pixels[k] & 255;
    // The error is the largest over all pixels and channels, and takes in both the reduced palette
    // and the rounding to percent.
    worst = std::max({worst, std::abs(r - px[k].r), std::abs(g - px[k].g), std::abs(b - px[k].b)});
  }
  EXPECT_LE(worst, 16);
}

}  // namespace
