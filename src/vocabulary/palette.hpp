// The master palette's shape: 837 entries of 8-bit red, green and blue.
#pragma once

#include <array>
#include <cstdint>

struct PaletteEntry {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

inline constexpr int kPaletteSize = 837;
using MasterPalette = std::array<PaletteEntry, kPaletteSize>;
