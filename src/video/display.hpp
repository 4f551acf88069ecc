// Adapter probe, mode setting, banked pixel access and the DAC.
#pragma once

#include <cstdint>

#include "pc/memory.hpp"

inline constexpr int kModeListSlots = 38;
inline constexpr int kRowOffsetSlots = 768;

struct DisplayInfo {
  int16_t vbe_mode;
  int16_t only_256;
  int16_t mode_list[kModeListSlots];
  uint16_t total_memory;
  int16_t red_first;
  pc::FarPtr window_function;
  uint16_t window_shift;
  uint16_t granularity_shift;
  int16_t current_bank;
  int16_t x_res;
  int16_t y_res;
  int16_t bytes_per_line;
  int16_t bytes_per_pixel;
  int16_t red_pos;
  int16_t green_pos;
  int16_t blue_pos;
  int16_t red_out;
  int16_t green_out;
  int16_t blue_out;
  int16_t channels_assigned;
  int32_t row_offset[kRowOffsetSlots];
  // The two 256-byte scratch blocks of conventional memory that the video
  // BIOS fills (controller information, mode information); taken on first
  // use, {0, 0} until then, so zeroing the record starts afresh.
  pc::FarPtr vbe_info_block;
  pc::FarPtr mode_info_block;
};

extern DisplayInfo display_info;

int16_t probe_vbe();
void select_display_mode(uint16_t requested);
int16_t try_mode(int16_t mode);
int16_t set_display_mode(int16_t mode);

// Offset of the pixel's first byte in the window at A000h (32-bit, so that
// the bytes of a pixel straddling the window's end stay addressable).
uint32_t map_pixel(int16_t x, int16_t y, int16_t both_windows);
void put_pixel(int16_t x, int16_t y, int16_t r, int16_t g, int16_t b);
void get_pixel(int16_t x, int16_t y, uint16_t* r, uint16_t* g, uint16_t* b);
void set_dac_entry(int16_t i, int16_t r, int16_t g, int16_t b);
