// Scheme c: an 8 x 8 x 4 colour cube with error diffusion through two error
// rows per channel, told apart by row parity.
#include <cstdint>

#include "schemes/scheme_rules.hpp"
#include "schemes/schemes.hpp"
#include "video/display.hpp"

DitherRows dither_rows;  // static storage: zero at program start

namespace {

constexpr int32_t kMaxWidth = kDitherRowEntries - 2;  // two guard entries

int16_t clamp_level(int16_t level, int16_t top) {
  if (level > top) level = top;
  if (level < 0) level = 0;
  return level;
}

// 16-bit sum, wrapping as the 16-bit accumulators do.
int16_t add16(int16_t a, int16_t b) { return static_cast<int16_t>(a + b); }

// The shares go to the right-hand neighbour (7/16), to the current row's entry
// of the column before, which is already done (1/16), and to columns x and
// x + 1 of the next row (5/16, 3/16). Not the textbook arrangement: intended,
// the pictures depend on it.
void diffuse(int16_t* current, int16_t* next, int32_t x, int16_t error) {
  current[x + 2] =
      add16(current[x + 2], static_cast<int16_t>(static_cast<int16_t>(7 * error) >> 4));
  current[x] = add16(current[x], static_cast<int16_t>(error >> 4));
  next[x + 1] = add16(next[x + 1], static_cast<int16_t>(static_cast<int16_t>(5 * error) >> 4));
  next[x + 2] = add16(next[x + 2], static_cast<int16_t>(static_cast<int16_t>(3 * error) >> 4));
}

}  // namespace

uint8_t dither_332_rows(int32_t x, int32_t y, int16_t r, int16_t g, int16_t b,
                        int16_t* const rows[3][2], int32_t width) {
  const bool tracked = x >= 0 && x < width;
  const int cur = static_cast<int>(y & 1);
  const int nxt = static_cast<int>((y + 1) & 1);

  if (tracked && x == 0) {
    // Only the next row is cleared: the current row holds what the previous
    // row passed on.
    for (int c = 0; c < 3; ++c)
      for (int32_t k = 0; k <= width + 1; ++k) rows[c][nxt][k] = 0;
  }

  int16_t rc = r, gc = g, bc = b;
  if (tracked) {
    rc = add16(r, rows[kDitherRed][cur][x + 1]);
    gc = add16(g, rows[kDitherGreen][cur][x + 1]);
    bc = add16(b, rows[kDitherBlue][cur][x + 1]);
  }

  const int16_t lr = clamp_level(static_cast<int16_t>(add16(rc, 18) / 36), 7);
  const int16_t lg = clamp_level(static_cast<int16_t>(add16(gc, 18) / 36), 7);
  const int16_t lb = clamp_level(static_cast<int16_t>(add16(bc, 42) / 84), 3);
  const auto pixel = static_cast<uint8_t>(lr * 32 + lg * 4 + lb);

  if (tracked) {
    // Errors against the 8-bit reference of each level (0, 36, ... 255).
    const auto er = static_cast<int16_t>(rc - (lr * 255) / 7);
    const auto eg = static_cast<int16_t>(gc - (lg * 255) / 7);
    const auto eb = static_cast<int16_t>(bc - (lb * 255) / 3);
    diffuse(rows[kDitherRed][cur], rows[kDitherRed][nxt], x, er);
    diffuse(rows[kDitherGreen][cur], rows[kDitherGreen][nxt], x, eg);
    diffuse(rows[kDitherBlue][cur], rows[kDitherBlue][nxt], x, eb);
  }
  return pixel;
}

uint8_t dither_332(int16_t x, int16_t y, int16_t r, int16_t g, int16_t b) {
  int16_t* const rows[3][2] = {
      {dither_rows.rows[0][0], dither_rows.rows[0][1]},
      {dither_rows.rows[1][0], dither_rows.rows[1][1]},
      {dither_rows.rows[2][0], dither_rows.rows[2][1]},
  };
  int32_t width = display_info.x_res;
  if (width > kMaxWidth) width = kMaxWidth;  // the rows serve at most 800 columns
  return dither_332_rows(x, y, r, g, b, rows, width);
}

void clear_dither_rows(int16_t x_res) {
  int32_t last = static_cast<int32_t>(x_res) + 1;
  if (last > kDitherRowEntries - 1) last = kDitherRowEntries - 1;
  for (auto& channel : dither_rows.rows)
    for (auto& row : channel)
      for (int32_t k = 0; k <= last; ++k) row[k] = 0;
}

void dac_332_table(DacTable& out) {
  // Blue innermost, so the entries come in ascending order.
  for (int16_t red = 0; red <= 7; ++red)
    for (int16_t green = 0; green <= 7; ++green)
      for (int16_t blue = 0; blue <= 3; ++blue)
        out[static_cast<std::size_t>(red * 32 + green * 4 + blue)] = {
            static_cast<uint8_t>(red * 9), static_cast<uint8_t>(green * 9),
            static_cast<uint8_t>(blue * 21)};
}

void load_332_dac() {
  DacTable table;
  dac_332_table(table);
  load_dac_table(table, 256);
}
