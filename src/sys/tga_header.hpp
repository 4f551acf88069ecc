// The 18-byte TARGA file header, little-endian, for every TARGA this system
// writes: the program's snapshots and the render command's pictures.
#pragma once

#include <array>
#include <cstdint>

namespace sys {

struct TgaHeaderFields {
  uint8_t id_length = 0;
  uint8_t color_map_type = 0;
  uint8_t image_type = 0;
  uint16_t color_map_first = 0;
  uint16_t color_map_length = 0;
  uint8_t color_map_entry_size = 0;
  uint16_t x_origin = 0;
  uint16_t y_origin = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t pixel_depth = 0;
  uint8_t descriptor = 0;
};

inline constexpr std::size_t kTgaHeaderBytes = 18;

std::array<uint8_t, kTgaHeaderBytes> tga_header_bytes(const TgaHeaderFields& h);

// The snapshot's kind of file: uncompressed true colour, 24 bits a pixel,
// the first row in the file the top row (descriptor 20h). Sides up to 65535.
std::array<uint8_t, kTgaHeaderBytes> tga_true_colour_header(uint16_t width, uint16_t height);

}  // namespace sys
