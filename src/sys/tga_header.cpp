/*
 * Packs TARGA header fields byte by byte at fixed offsets, so neither struct padding nor the
 * host's byte order reaches the file; the true-colour variant fills in a few fields and uses the
 * same packing.
 */
#include "sys/tga_header.hpp"

namespace sys {

namespace {

// Low byte first: 640 (0280h) is stored as 80h, 02h.
void put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value & 0xFF);
  at[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

std::array<uint8_t, kTgaHeaderBytes> tga_header_bytes(const TgaHeaderFields& h) {
  std::array<uint8_t, kTgaHeaderBytes> out{};
  out[0] = h.id_length;
  out[1] = h.color_map_type;
  out[2] = h.image_type;
  put16(&out[3], h.color_map_first);
  put16(&out[5], h.color_map_length);
  out[7] = h.color_map_entry_size;
  put16(&out[8], h.x_origin);
  put16(&out[10], h.y_origin);
  put16(&out[12], h.width);
  put16(&out[14], h.height);
  out[16] = h.pixel_depth;
  out[17] = h.descriptor;
  return out;
}

std::array<uint8_t, kTgaHeaderBytes> tga_true_colour_header(uint16_t width, uint16_t height) {
  TgaHeaderFields h;
  h.image_type = 2;
  h.width = width;
  h.height = height;
  h.pixel_depth = 24;
  h.descriptor = 0x20;
  return tga_header_bytes(h);
}

}  // namespace sys
