// Benchmarks of what the terminal host does for each frame of a picture:
// finding the text in a frame (half blocks), and encoding bands as sixel and
// kitty images. A frame is painted about every 80 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include "host/common/frame.hpp"
#include "host/terminal/kitty.hpp"
#include "host/terminal/sixel.hpp"
#include "host/terminal/text_overlay.hpp"
#include "pc/font_rom.hpp"

namespace {

// A picture of many colours in the lower part, black above with a line of
// text: the shape of the intro.
host::Frame intro_like_frame() {
  host::Frame f;
  f.width = 640;
  f.height = 480;
  f.rgb.assign(640 * 480 * 3, 0);
  for (int y = 120; y < 320; ++y)
    for (int x = 160; x < 480; ++x) {
      uint8_t* p = &f.rgb[(static_cast<std::size_t>(y) * 640 + x) * 3];
      p[0] = static_cast<uint8_t>(x * 3 + y);
      p[1] = static_cast<uint8_t>((x ^ y) * 5);
      p[2] = static_cast<uint8_t>(y * 7 - x);
    }
  const char* text = "Press a key at any time to proceed:";
  for (int r = 0; r < 16; ++r)
    for (int j = 0; text[j]; ++j)
      for (int k = 0; k < 8; ++k) {
        const bool ink = pc::kFontRom[static_cast<uint8_t>(text[j]) * 16 + r] & (0x80 >> k);
        uint8_t* p = &f.rgb[(static_cast<std::size_t>(415 + r) * 640 + 180 + 8 * j + k) * 3];
        p[0] = ink ? 255 : 0;
        p[1] = ink ? 85 : 0;
        p[2] = ink ? 150 : 0;
      }
  return f;
}

std::vector<host::Rgb> band_of(const host::Frame& f, int width, int height, int top) {
  std::vector<host::Rgb> px(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* p =
          &f.rgb[(static_cast<std::size_t>((top + y) % f.height) * f.width + x * f.width / width) *
                 3];
      px[static_cast<std::size_t>(y) * width + x] = {p[0], p[1], p[2]};
    }
  return px;
}

void BM_FindText(benchmark::State& state) {
  const host::Frame f = intro_like_frame();
  for (auto _ : state) benchmark::DoNotOptimize(host::find_text(f, pc::kFontRom));
}
BENCHMARK(BM_FindText)->Unit(benchmark::kMillisecond);

// One band of 800x24 pixels across the many-coloured part (median cut).
void BM_SixelBand(benchmark::State& state) {
  const auto px = band_of(intro_like_frame(), 800, 24, 200);
  for (auto _ : state)
    benchmark::DoNotOptimize(host::encode_sixel(host::index_colors(px.data(), 800, 24)));
}
BENCHMARK(BM_SixelBand)->Unit(benchmark::kMillisecond);

void BM_KittyBand(benchmark::State& state) {
  const auto px = band_of(intro_like_frame(), 800, 24, 200);
  for (auto _ : state) benchmark::DoNotOptimize(host::encode_kitty(px, 800, 24, 1000));
}
BENCHMARK(BM_KittyBand)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
