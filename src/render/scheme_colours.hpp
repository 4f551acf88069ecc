// A picture's colour indices turned into the colours of a file under one
// scheme: what a snapshot of the screen would hold, at any size.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "schemes/schemes.hpp"
#include "vocabulary/palette.hpp"

struct SchemeRule;

class SchemeColours {
 public:
  // `scheme` is a ColorScheme the scheme table knows.
  SchemeColours(int16_t scheme, int32_t width);

  // The RGB bytes of screen row y from its master-palette indices. A
  // dithered picture must be handed its rows bottom row first.
  void colour_row(int32_t y, const int16_t* indices, uint8_t* rgb);

  // The colour of one index on its own, for pictures that only approximate
  // (the explorer's while its view moves): the dither quantises it without
  // passing on an error.
  std::array<uint8_t, 3> colour_alone(int16_t index) const;

 private:
  const SchemeRule* rule_;
  int32_t width_;
  MasterPalette palette_;
  // The DAC palette times 4, as the snapshot writer scales it.
  std::array<std::array<uint8_t, 3>, 256> dac_{};
  std::array<std::array<std::vector<int16_t>, 2>, 3> error_rows_;
  int16_t* rows_[3][2] = {};
};
