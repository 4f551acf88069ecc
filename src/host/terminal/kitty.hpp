// Pictures in the kitty graphics protocol: 24-bit pixels, deflated and in
// base64, sent in chunks; each band of character rows is an image of its
// own, replaced in place (same image and placement id) when it changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/common/frame.hpp"

namespace host {

// Transmits `pixels` (width x height) as image `id` and shows it at the
// cursor, which stays where it is; the terminal sends no answer.
std::string encode_kitty(const std::vector<Rgb>& pixels, int width, int height, uint32_t id);

// Deletes every image this program placed (leaving a graphics screen).
std::string kitty_delete_all();

std::string base64(const uint8_t* data, std::size_t size);

}  // namespace host
