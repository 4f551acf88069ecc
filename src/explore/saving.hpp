// `s` in the explorer: the exact picture as a PNG with the parameter chunks
// of `render`, under torbanix-explore-YYYYMMDD-HHMMSS.png in the current
// folder ("-2", "-3", ... for further saves in the same second). An
// existing file is never replaced.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "vocabulary/fractal_params.hpp"

namespace explore {

// The name for local time `when`, the `attempt`th save of that second.
std::string saved_name(std::time_t when, int attempt);

// Writes the picture (RGB, top row first) under the first free name of
// `when`; the name, or "" with `*error`.
std::string save_picture(const std::vector<uint8_t>& rgb, const FractalParams& params,
                         int32_t width, int32_t height, int16_t scheme, std::time_t when,
                         std::string* error);

}  // namespace explore
