// The program's icon, made from its own intro screen: the master palette as
// a square border (as the intro frames its picture) around the intro's view
// of the map. Opaque RGB, drawn four times larger and averaged down, so the
// small sizes stay smooth.
#pragma once

#include <cstdint>
#include <vector>

// The sizes installed under share/icons/hicolor.
inline constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// A size x size icon, 3 bytes a pixel, rows from the top.
std::vector<uint8_t> make_icon(int size);
