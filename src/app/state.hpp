// The program's process-wide state and its entry, start-up and exits.
#pragma once

#include <cstdint>

#include "pc/memory.hpp"
#include "vocabulary/color_scheme.hpp"
#include "vocabulary/fractal_params.hpp"
#include "vocabulary/palette.hpp"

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
