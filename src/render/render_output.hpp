// The picture file of the render command: an uncompressed 24-bit TARGA with
// the snapshot writer's header (top row first, descriptor 20h), or a PNG.
//
// Rows stream to the file as they are made, so memory grows with the width of
// the picture, not its area. The file is written by the one file writer
// (src/sys/file_writer.hpp): a temporary beside the output, renamed into place
// only when complete; a FIFO, a character device or standard output ("-") is
// written directly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sys/file_writer.hpp"
#include "sys/png_writer.hpp"

class PngBandWriter;

// A PNG is compressed in bands on every core (render/png_bands.hpp), so a
// poster's compression is no serial step.
class PictureFile {
 public:
  enum class Format { Tga, Png };
  // PNG when the name ends in ".png" (any case), else TARGA.
  static Format format_for(const std::string& path);

  PictureFile();
  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;
  ~PictureFile();  // discards whatever was not committed

  // Starts a picture of width x height pixels for `path`. Rows come top row
  // first, or bottom row first when `bottom_up` (each row still from the
  // left). `text` goes into a PNG's text chunks. False with a message when
  // the output cannot be written.
  bool open(const std::string& path, int32_t width, int32_t height, bool bottom_up,
            std::string* error, const sys::PngText& text = {});

  // Row y (0 = top) as width x 3 bytes red, green, blue, in the order open
  // announced.
  bool write_row(int32_t y, const uint8_t* rgb, std::string* error);

  // Finishes the file and gives it the output name.
  bool commit(std::string* error);

  // Drops the unfinished file (also when the process is interrupted).
  void discard();

 private:
  bool rows_from_spill(std::string* error);
  bool emit_row(const uint8_t* rgb, std::string* error);

  Format format_ = Format::Tga;
  sys::OutputFile out_;
  std::unique_ptr<PngBandWriter> png_;
  sys::PngText text_;
  int spill_fd_ = -1;  // made bottom row first for a file written top row first: compressed PNG
                       // bands, or TARGA rows
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool bottom_up_ = false;
  bool open_ = false;
  std::vector<uint8_t> row_buffer_;
};
