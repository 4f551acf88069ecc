// The colours of a picture under one colouring scheme, as a snapshot of the
// full-screen picture holds them: the master palette's entries in true
// colour, the scheme's pixel rule through its DAC palette otherwise. Used by
// the render command and the explorer, so both give the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "vocabulary/color_scheme.hpp"
#include "vocabulary/palette.hpp"

using DacBytes = std::array<std::array<uint8_t, 3>, 256>;

// The DAC palette a scheme's loader programs, as the pure table the loader
// writes, scaled as the snapshot writer scales it (times 4). No machine is
// needed, so a caller's machine stays as it was.
DacBytes scheme_dac(int16_t scheme, const MasterPalette& palette);

// Turns a row of colour indices into the file's colours under one scheme.
// The dithered scheme carries its error rows from one row to the next, so
// its rows must come bottom row first, each from the left, as the
// full-screen picture hands them on; the other schemes colour each pixel on
// its own.
class SchemeColours {
 public:
  SchemeColours(int16_t scheme, int32_t width);

  // Row j of the picture, that is screen row y = height - 1 - j.
  void colour_row(int32_t y, const int16_t* indices, uint8_t* rgb);

 private:
  int16_t scheme_;
  int32_t width_;
  MasterPalette palette_{};
  DacBytes dac_{};
  std::array<std::array<std::vector<int16_t>, 2>, 3> error_rows_;
  int16_t* rows_[3][2] = {};
};

// The colour of each master-palette index under a scheme, for pictures that
// only approximate (the explorer's while its view moves): exact for every
// scheme but the dithered one, which is quantised without diffusion here.
using IndexColours = std::array<std::array<uint8_t, 3>, kPaletteSize>;
IndexColours index_colours(int16_t scheme);
