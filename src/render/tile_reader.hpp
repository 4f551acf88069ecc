// Reads back the bands that `render --tile` wrote, row by row, for `torbanix
// join`: a PNG of 8-bit RGB rows (its text chunks too), or a TARGA as the
// render command writes it (uncompressed 24-bit, top row first).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "render/png_parameters.hpp"

class TileReader {
 public:
  TileReader();
  ~TileReader();
  TileReader(const TileReader&) = delete;
  TileReader& operator=(const TileReader&) = delete;

  // Opens the file and reads its header. False with a message; `io` tells a
  // file that cannot be read (true) from one that is not such a picture.
  bool open(const std::string& path, bool png, std::string* error, bool* io);
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  const TextChunks& texts() const { return texts_; }

  // The next row, width x 3 bytes red, green, blue.
  bool read_row(uint8_t* rgb, std::string* error);
  // After the last row: the file ends where its picture does.
  bool finish(std::string* error);

 private:
  struct Png;
  std::string path_;
  std::FILE* file_ = nullptr;
  std::unique_ptr<Png> png_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  TextChunks texts_;
};
