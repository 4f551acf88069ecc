// The render command's 256-colour schemes at sizes other than the screen's:
// each pixel of the file is the DAC colour its scheme gives it, times 4, and
// the dither sees the pixels bottom row first with error rows as wide as the
// picture, also beyond the 800 columns the screen's error rows serve.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <optional>
#include <vector>

#include "render/render_command.hpp"
#include "app/state.hpp"
#include "fractal/kernel.hpp"
#include "fractal/palette.hpp"
#include "schemes/schemes.hpp"
#include "support/working_folder.hpp"

namespace {

// Renders TARGA files in the four 256-colour schemes and works out each pixel a second time to
// compare. The palettes and the dither are built here on their own, while the palette index, the
// grey and HSV lookups and hsv_to_rgb come from the program. For each pixel an index into the
// master palette becomes a DAC entry, and that entry's colour is checked against the file. The
// dither carries errors from pixel to pixel, so the comparison must walk the picture in the
// render's order.
const MasterPalette kPalette = master_palette();

namespace fs = std::filesystem;

using Rgb = std::array<int, 3>;
using Dac = std::array<Rgb, 256>;  // 6-bit components

// The palettes, written out from their definitions.
Dac quantized_dac() {
  Dac d{};
  for (int i = 0; i < 256; ++i) {
    // Spreads 256 entries over palette indices 0 to 836: entry 0 takes 0, 128 takes 419 and 255
    // takes 836. The shifts below cut 8 bits to 6, so 255 becomes 63.
    const PaletteEntry& e = kPalette[std::size_t(i * 836 / 255)];
    d[std::size_t(i)] = {e.red >> 2, e.green >> 2, e.blue >> 2};
  }
  return d;
}

Dac grey_dac() {
  Dac d{};
  // Each grey level has three entries that rise in small steps: k = 10 gives 30 as (10,10,10), 31
  // as (10,10,11) and 32 as (11,10,11). The last k, 62, fills 186 to 188.
  for (int k = 0; k <= 62; ++k) {
    d[std::size_t(3 * k)] = {k, k, k};
    d[std::size_t(3 * k + 1)] = {k, k, k + 1};
    d[std::size_t(3 * k + 2)] = {k + 1, k, k + 1};
  }
  // These three are full white; entries from 192 up stay black.
  for (int i = 189; i <= 191; ++i) d[std::size_t(i)] = {63, 63, 63};
  return d;
}

Dac cube_dac() {
  Dac d{};
  // The entry number is itself the colour: three bits red, three green, two blue. 173 is 101 011
  // 01, which gives 5 * 9 = 45, 3 * 9 = 27 and 1 * 21 = 21. Each channel tops out at 63.
  for (int i = 0; i < 256; ++i)
    d[std::size_t(i)] = {(i >> 5) * 9, ((i >> 2) & 7) * 9, (i & 3) * 21};
  return d;
}

Dac hsv_dac() {
  Dac d{};
  // The first entry of each quarter is a grey; the loop below starts at n = 1 and so leaves these
  // four alone.
  d[0] = {0, 0, 0};
  d[64] = {63, 63, 63};
  d[128] = {31, 31, 31};
  d[192] = {48, 48, 48};
  const double sv[4][2] = {{0.5, 0.5}, {1.0, 0.5}, {0.5, 1.0}, {1.0, 1.0}};
  // n sets the hue in steps of 5.625 degrees and q the quarter with its saturation and value. n =
  // 16 with q = 3 is entry 208, hue 90 at full strength.
  for (int n = 1; n <= 63; ++n) {
    for (int q = 0; q < 4; ++q) {
      int16_t r = 0, g = 0, b = 0;
      hsv_to_rgb(n * 360.0 / 64.0, sv[q][0], sv[q][1], &r, &g, &b);
      d[std::size_t(n + 64 * q)] = {r, g, b};
    }
  }
  return d;
}

// The 3-3-2 error diffusion, written out on its own: channels red, green,
// blue; two rows each by parity; entry k for column k - 1.
class Dither {
 public:
  // Two spare entries per row take the error pushed past the left and right edges, so pixel needs
  // no edge tests.
  explicit Dither(int width) {
    for (auto& channel : rows_)
      for (auto& row : channel) row.assign(std::size_t(width) + 2, 0);
  }
  // Must be called for each x from 0 upward, row after row, as each call reads errors left by
  // earlier ones.
  int pixel(int x, int y, const Rgb& colour) {
    const int cur = y & 1, nxt = (y + 1) & 1;
    // At the start of a row the other buffer still holds the errors of a row already done, so it
    // is cleared before new ones are added.
    if (x == 0)
      for (auto& channel : rows_)
        std::fill(channel[std::size_t(nxt)].begin(), channel[std::size_t(nxt)].end(), 0);
    int level[3];
    for (int c = 0; c < 3; ++c) {
      auto& current = rows_[std::size_t(c)][std::size_t(cur)];
      auto& next = rows_[std::size_t(c)][std::size_t(nxt)];
      const int corrected = colour[std::size_t(c)] + current[std::size_t(x + 1)];
      // Red and green have levels 0 to 7 in steps of 36, blue 0 to 3 in steps of 84.
      const int step = c == 2 ? 84 : 36, top = c == 2 ? 3 : 7;
      int l = (corrected + step / 2) / step;  // truncating, as in 16 bits
      // Carried error can push a value out of range: 280 gives (280 + 18) / 36 = 8, held to 7, and
      // -60 gives -1, held to 0.
      if (l > top) l = top;
      if (l < 0) l = 0;
      level[c] = l;
      // The error is measured from the level's colour on the 0 to 255 scale: red 100 gets level 3,
      // which is 109, so e is -9.
      const int e = corrected - l * 255 / top;
      // Each share is shifted on its own, so a negative one rounds down: with e = -9 this is -63
      // >> 4 = -4, not -3.
      current[std::size_t(x + 2)] += (7 * e) >> 4;
      current[std::size_t(x)] += e >> 4;
      next[std::size_t(x + 1)] += (5 * e) >> 4;
      next[std::size_t(x + 2)] += (3 * e) >> 4;
    }
    return level[0] * 32 + level[1] * 4 + level[2];
  }

 private:
  // Indexed by channel, then row parity, then column plus one.
  std::array<std::array<std::vector<int>, 2>, 3> rows_;
};

class RenderSchemesTest : public ::testing::Test {
 protected:
  std::optional<WorkingFolder> folder;
  void SetUp() override {
    folder.emplace("torbanix-render-schemes");
    reset_program_state();
  }
  void TearDown() override { folder.reset(); }
  static std::vector<uint8_t> bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
  }
};

struct Shape {
  int width, height;
};

TEST_F(RenderSchemesTest, EachSchemeAtOtherSizesHoldsItsDacColoursTimesFour) {
  // The same values are passed as options below; the two must change together.
  const FractalParams params{0, 6, 0, 4.5, 0.6, 0.45, 64};
  // 1000 columns go past the screen's 800, and a width of 1 makes every pixel both the first and
  // the last of its row.
  for (const Shape s : {Shape{1000, 6}, Shape{37, 23}, Shape{1, 3}}) {
    for (const char letter : std::string("abcd")) {
      SCOPED_TRACE(std::string("scheme ") + letter + " at " + std::to_string(s.width) + "x" +
                   std::to_string(s.height));
      const RenderParse parsed = parse_render_options(
          {"--xmin=0", "--xmax=6", "--ymin=0", "--ymax=4.5", "--h=0.6", "--p=0.45",
           "--iterations=64", "--size=" + std::to_string(s.width) + "x" + std::to_string(s.height),
           std::string("--scheme=") + letter, "--threads=2", "--output=pic.tga"});
      ASSERT_TRUE(parsed.ok) << parsed.error;
      std::string error;
      ASSERT_EQ(run_render(parsed.options, &error), 0) << error;
      const std::vector<uint8_t> tga = bytes_of("pic.tga");
      ASSERT_EQ(tga.size(), 18u + std::size_t(s.width) * std::size_t(s.height) * 3);
      EXPECT_EQ(tga[12] | tga[13] << 8, s.width);
      EXPECT_EQ(tga[14] | tga[15] << 8, s.height);

      const Dac dac = letter == 'a'   ? quantized_dac()
                      : letter == 'b' ? grey_dac()
                      : letter == 'c' ? cube_dac()
                                      : hsv_dac();
      const RenderView view = make_render_view(params, int16_t(s.width), int16_t(s.height));
      // New for each picture, so no error carries over from the one before.
      Dither dither(s.width);
      std::size_t bad = 0;
      // The screen's order: bottom row first, each from the left.
      for (int y = s.height - 1; y >= 0; --y) {
        for (int x = 0; x < s.width; ++x) {
          // The file counts rows from the top, the kernel from the bottom: in 23 rows, y = 22 is
          // kernel row 0.
          const int16_t index = pixel_color_index(view, x, s.height - 1 - y);
          const PaletteEntry& e = kPalette[std::size_t(index)];
          const Rgb colour{e.red, e.green, e.blue};
          int value = 0;
          switch (letter) {
            case 'a': value = index * 255 / 836; break;
            case 'b': value = grey_index(e.red, e.green, e.blue); break;
            case 'c': value = dither.pixel(x, y, colour); break;
            default: value = hsv_index(e.red, e.green, e.blue); break;
          }
          const Rgb want = dac[std::size_t(value)];
          // Past the 18-byte header, three bytes a pixel, top row first: x = 2, y = 1 at width 37
          // is at 18 + 39 * 3 = 135.
          const std::size_t at = 18 + (std::size_t(y) * std::size_t(s.width) + std::size_t(x)) * 3;
          const Rgb got{tga[at + 2], tga[at + 1], tga[at]};
          // Every wrong pixel is counted, but only the first three are reported, so a bad picture
          // doesn't flood the log.
          if (got != Rgb{want[0] * 4, want[1] * 4, want[2] * 4} && ++bad <= 3)
            ADD_FAILURE() << "pixel " << x << "," << y << " entry " << value;
        }
      }
      EXPECT_EQ(bad, 0u);
      fs::remove("pic.tga");
    }
  }
}

}  // namespace
