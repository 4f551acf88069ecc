// The picture file of the render command: an uncompressed 24-bit TARGA with
// the snapshot writer's header (top row first, descriptor 20h), or a PNG.
//
// Rows stream to disk as they are made, so memory grows with the width of the
// picture, not its area. Everything is written under a temporary name in the
// output's folder and renamed into place only when complete, so the output
// name never shows a half-written picture.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct png_struct_def;
struct png_info_def;

class PictureFile {
 public:
  enum class Format { Tga, Png };
  // PNG when the name ends in ".png" (any case), else TARGA.
  static Format format_for(const std::string& path);

  PictureFile() = default;
  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;
  ~PictureFile();  // discards whatever was not committed

  // Starts a picture of width x height pixels for `path`. Rows come top row
  // first, or bottom row first when `bottom_up` (each row still from the
  // left). False with a message when the temporary file cannot be made.
  bool open(const std::string& path, int32_t width, int32_t height, bool bottom_up, std::string* error);

  // Row y (0 = top) as width x 3 bytes red, green, blue, in the order open
  // announced.
  bool write_row(int32_t y, const uint8_t* rgb, std::string* error);

  // Finishes the file and renames it to the output name.
  bool commit(std::string* error);

  // Removes the temporary files (also when the process is interrupted).
  void discard();

 private:
  bool start_png(std::FILE* to, std::string* error);
  bool png_rows_from_spill(std::string* error);
  bool finish_png(std::string* error);

  Format format_ = Format::Tga;
  std::string path_;
  std::string temp_path_;
  std::string spill_path_;  // PNG made bottom row first: raw rows, turned over at the end
  std::FILE* file_ = nullptr;
  std::FILE* spill_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool bottom_up_ = false;
  png_struct_def* png_ = nullptr;
  png_info_def* png_info_ = nullptr;
  std::string row_buffer_;
};
