#include "render/icon.hpp"

#include <algorithm>

#include "fractal/kernel.hpp"
#include "fractal/palette.hpp"
#include "vocabulary/fractal_params.hpp"
#include "vocabulary/palette.hpp"

namespace {

constexpr int kOversample = 4;

// The intro's view, as render_fractal sets it for the intro picture: a
// window of the 640x480 picture of these parameters. The icon shows the
// square of it around the whirl, columns 156 + kLeft .. and rows 160 ...
constexpr FractalParams kIntroView{-1.25, 5.0, -1.5, 3.5, 0.739, 0.739, 128};
constexpr int kFirstColumn = 156 + 24;
constexpr int kFirstRow = 160;
constexpr int kSide = 200;  // the intro picture's height

// The palette border of the intro: along the top and down the left side the
// first half of the palette, along the bottom and down the right side the
// second half, so the colours run from the top-left corner to the
// bottom-right one. `along` is 0..1 along the side, from the top or the left.
int16_t border_entry(int side, double along) {
  switch (side) {
    case 0: return static_cast<int16_t>(1 + along * 417);    // top
    case 1: return static_cast<int16_t>(419 + along * 415);  // right
    case 2: return static_cast<int16_t>(418 + along * 417);  // bottom
    default: return static_cast<int16_t>(2 + along * 415);   // left
  }
}

}  // namespace

std::vector<uint8_t> make_icon(int size) {
  const MasterPalette palette = master_palette();
  const int big = size * kOversample;
  const int band = std::max(kOversample, big * 3 / 32);  // a border a person sees at 16x16
  const int inner = big - 2 * band;
  // That square, with `inner` pixels a side.
  RenderView view = make_render_view(kIntroView, 640, 480);
  view.x_lo += kFirstColumn * view.dx;
  view.y_lo += kFirstRow * view.dy;
  view.dx *= static_cast<double>(kSide) / inner;
  view.dy *= static_cast<double>(kSide) / inner;

  std::vector<uint32_t> sums(static_cast<size_t>(size) * size * 3, 0);
  for (int y = 0; y < big; ++y) {
    for (int x = 0; x < big; ++x) {
      int16_t entry = 0;
      const int edge = std::min({y, big - 1 - x, big - 1 - y, x});
      if (edge >= band) {
        // Row j = 0 of a picture is its bottom row.
        entry = pixel_color_index(view, x - band, inner - 1 - (y - band));
      } else {
        const double across = static_cast<double>(x) / (big - 1);
        const double down = static_cast<double>(y) / (big - 1);
        const int side = edge == y ? 0 : edge == big - 1 - x ? 1 : edge == big - 1 - y ? 2 : 3;
        entry = border_entry(side, side == 0 || side == 2 ? across : down);
      }
      const PaletteEntry& c = palette[static_cast<size_t>(entry)];
      uint32_t* sum = &sums[(static_cast<size_t>(y / kOversample) * size + x / kOversample) * 3];
      sum[0] += c.red;
      sum[1] += c.green;
      sum[2] += c.blue;
    }
  }
  std::vector<uint8_t> rgb(sums.size());
  constexpr uint32_t kCount = kOversample * kOversample;
  for (size_t i = 0; i < sums.size(); ++i)
    rgb[i] = static_cast<uint8_t>((sums[i] + kCount / 2) / kCount);
  return rgb;
}
