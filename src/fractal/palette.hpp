// The 837-colour master palette and the 256-level quantized index.
#pragma once

#include <cstdint>

#include "vocabulary/palette.hpp"

// The palette's 837 entries into `out`: a pure table, which
// build_master_palette writes into app_state.palette.
void fill_master_palette(MasterPalette& out);
// The same table as a value, for code that keeps its own copy.
MasterPalette master_palette();
void build_master_palette();
int16_t quantized_index_of(int16_t color_index);  // (color_index * 255) / 836
int16_t quantized_index();                        // quantized_index_of(app_state.color_index)
