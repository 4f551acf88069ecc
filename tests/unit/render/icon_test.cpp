// The icon: the intro's palette border around its view, at every size.
#include "render/icon.hpp"

#include <gtest/gtest.h>

#include <array>
#include <set>

#include "fractal/palette.hpp"

namespace {

TEST(Icon, EverySizeIsWholeAndFramedByThePalette) {
  for (const int size : kIconSizes) {
    const std::vector<uint8_t> rgb = make_icon(size);
    ASSERT_EQ(rgb.size(), static_cast<size_t>(size) * size * 3) << size;
    // The top-left corner is the palette's start (blue), the bottom-right
    // its end; no pixel of the border is black.
    const auto pixel = [&](int x, int y) {
      const uint8_t* p = &rgb[(static_cast<size_t>(y) * size + x) * 3];
      return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_GT(pixel(0, 0)[2], 128) << size;
    for (int i = 0; i < size; ++i) {
      for (const auto& p : {pixel(i, 0), pixel(0, i), pixel(size - 1, i), pixel(i, size - 1)})
        EXPECT_GT(p[0] + p[1] + p[2], 0) << size << " at " << i;
    }
    // The middle shows the picture, not one flat colour.
    std::set<std::array<int, 3>> middle;
    for (int y = size / 3; y < 2 * size / 3; ++y)
      for (int x = size / 3; x < 2 * size / 3; ++x) middle.insert(pixel(x, y));
    EXPECT_GT(middle.size(), static_cast<size_t>(size / 4)) << size;
  }
}

TEST(Icon, SameEveryTime) { EXPECT_EQ(make_icon(32), make_icon(32)); }

}  // namespace
