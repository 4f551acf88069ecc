// The program's process-wide state and its entry, start-up and exits.
#pragma once

#include <array>
#include <cstdint>

#include "pc/memory.hpp"

struct FractalParams {
  double xmin;
  double xmax;
  double ymin;
  double ymax;
  double h;
  double p;
  int16_t iterations;
};

enum ColorScheme : int16_t {
  SCHEME_TRUECOLOR = 0,  // menu letter e
  SCHEME_QUANTIZED = 1,  // a
  SCHEME_GREY = 2,       // b
  SCHEME_DITHER = 3,     // c
  SCHEME_HSV = 4,        // d
};

struct PaletteEntry {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

inline constexpr int kPaletteSize = 837;
using MasterPalette = std::array<PaletteEntry, kPaletteSize>;

inline constexpr int32_t kThumbnailBytes = 4800;  // 80 x 60
inline constexpr int32_t kThumbnailCount = 8;
inline constexpr int32_t kThumbnailStripBytes = 38400;

struct AppState {
  FractalParams params;
  int16_t scheme;       // a ColorScheme
  uint8_t* thumbnails;  // the ThumbnailStrip, or null
  int16_t thumbnails_available;
  int32_t thumbnail_pos;
  int16_t thumbnail_render;
  int16_t intro_render;
  int16_t color_index;
  uint16_t pixel_red;
  uint16_t pixel_green;
  uint16_t pixel_blue;
  MasterPalette palette;
  pc::FarPtr rom_font;
};

extern AppState app_state;

// The program: start-up, then the main loop for ever. Ends only through
// quit_program, fatal_video_error or another dos_exit.
[[noreturn]] void program_main();

void set_default_params();
[[noreturn]] void fatal_video_error(int16_t code);
[[noreturn]] void quit_program();

// Zero every process-wide record of the program (AppState, DisplayInfo, the
// dither rows, the snapshot writer's state), as at program start. For
// drivers that run the program more than once in one process.
void reset_program_state();
