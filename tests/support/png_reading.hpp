// A PNG file decoded to 8-bit RGB by libpng's simplified interface, for the
// tests that check what a written picture holds.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct PngRgb {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // row by row, top row first; empty when unread
  std::string error;         // why it could not be read
};

inline PngRgb read_png_rgb(const std::string& path) {
  PngRgb picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    picture.error = "cannot read " + path + ": " + image.message;
    return picture;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    picture.error = "cannot decode " + path + ": " + image.message;
    png_image_free(&image);
    return picture;
  }
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb = std::move(rgb);
  return picture;
}

}  // namespace test_support
