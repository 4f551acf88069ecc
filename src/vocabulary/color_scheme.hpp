// The five colouring schemes, numbered as the program stores them.
#pragma once

#include <cstdint>

enum ColorScheme : int16_t {
  SCHEME_TRUECOLOR = 0,  // menu letter e
  SCHEME_QUANTIZED = 1,  // a
  SCHEME_GREY = 2,       // b
  SCHEME_DITHER = 3,     // c
  SCHEME_HSV = 4,        // d
};
