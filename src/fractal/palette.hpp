// The 837-colour master palette and the 256-level quantized index.
#pragma once

#include <cstdint>

void build_master_palette();
int16_t quantized_index();  // (color_index * 255) / 836, from app_state.color_index
