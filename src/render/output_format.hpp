// The kinds of file a picture is written to. Each format is one file of its
// own (render/format_*.cpp) that says which names it takes, writes a picture
// row by row under a temporary name until it is committed, and tells whether
// a file already there is a given picture, whole. The render command, its
// sweeps and anything else that writes pictures choose a format here and
// know nothing of the formats' insides.
//
// Every format writes through the one file writer (src/sys/file_writer.hpp):
// a temporary beside the output, renamed into place only when complete; a
// FIFO, a character device or standard output ("-") is written directly.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sys/png_writer.hpp"

namespace sys {
class Folder;
}

// What a picture file is to hold.
struct PictureSpec {
  int32_t width = 0;
  int32_t height = 0;
  // Rows come bottom row first (the dither's order), else top row first;
  // each row from the left either way.
  bool bottom_up = false;
  sys::PngText texts;  // the picture's parameters, keyword and text
  int threads = 1;     // for the formats that compress on several threads
  // Films only: frames a second, and the quality from 1 to 100 or lossless.
  int fps = 24;
  int quality = 80;
  bool lossless = false;
  // The folder the file is named in, held for a run of many files (a
  // sweep's): null for the folder its path names at the open.
  const sys::Folder* folder = nullptr;
};

// The length and CRC-32 of a file's bytes.
struct FileDigest {
  uint64_t size = 0;
  uint32_t crc = 0;
  bool operator==(const FileDigest&) const = default;
};

// The digest of the file at `path` (its last part in `folder`, when one is
// given); nullopt when it cannot be read.
std::optional<FileDigest> file_digest(const std::string& path, const sys::Folder* folder = nullptr);

// One picture being written. Destroying it before commit drops the
// unfinished file (a terminating signal drops it too).
class PictureWriter {
 public:
  virtual ~PictureWriter() = default;
  // Row y (0 = top) as width x 3 bytes red, green, blue, in the order the
  // spec announced. False with a message; the file is dropped then.
  virtual bool write_row(int32_t y, const uint8_t* rgb, std::string* error) = 0;
  // Finishes the file and gives it the output name.
  virtual bool commit(std::string* error) = 0;
};

// A picture kept in memory, top row first: a film's frame before it is
// encoded.
class PictureBuffer final : public PictureWriter {
 public:
  explicit PictureBuffer(const PictureSpec& spec);
  bool write_row(int32_t y, const uint8_t* rgb, std::string* error) override;
  bool commit(std::string*) override { return true; }
  const std::vector<uint8_t>& rgb() const { return rgb_; }
  std::vector<uint8_t>& rgb() { return rgb_; }

 private:
  std::size_t row_bytes_;
  std::vector<uint8_t> rgb_;
};

// A film being written: frames of one size, in order. Destroying it before
// commit drops the unfinished file.
class FilmWriter {
 public:
  virtual ~FilmWriter() = default;
  // The next frame, width x height x 3 bytes, top row first.
  virtual bool add_frame(const uint8_t* rgb, std::string* error) = 0;
  virtual bool commit(std::string* error) = 0;
};

class OutputFormat {
 public:
  virtual ~OutputFormat() = default;
  // "PNG", "TARGA".
  virtual const char* name() const = 0;
  // The ending of the names it takes (".png"), compared in any case.
  virtual const char* ending() const = 0;
  // Whether the file names the picture's parameters itself; a file that
  // does not needs them kept beside it (a sweep's manifest) to be known
  // again.
  virtual bool keeps_parameters() const = 0;
  // Starts the picture for `path`; nullptr with a message when the output
  // cannot be written.
  virtual std::unique_ptr<PictureWriter> open(const std::string& path, const PictureSpec& spec,
                                              std::string* error) const = 0;
  // True when the regular file at `path` is this picture with these
  // parameters and all its data is there. `recorded`: the digest kept of the
  // picture when it was written, for a format that does not keep its
  // parameters (without it such a file is never known).
  virtual bool holds(const std::string& path, const PictureSpec& spec,
                     const std::optional<FileDigest>& recorded) const = 0;
  // A film takes all the frames of a sweep into one file (open() makes a
  // film of one frame); a still format one picture a file.
  virtual bool is_film() const { return false; }
  virtual std::unique_ptr<FilmWriter> open_film(const std::string& path,
                                                const PictureSpec& /*spec*/,
                                                std::string* error) const {
    *error = std::string(name()) + " holds no film: " + path;
    return nullptr;
  }
};

const OutputFormat& png_format();
const OutputFormat& tga_format();
const OutputFormat& mp4_format();   // H.264
const OutputFormat& webm_format();  // VP9

// Every format, in the order the help names them.
std::span<const OutputFormat* const> output_formats();

// The format of an output name, by its ending; nullptr for a name no format
// takes.
const OutputFormat* format_for_name(const std::string& path);

// The format written to `path`: by its name, and a TARGA stream for
// standard output ("-"), a FIFO or a character device whatever they are
// called. nullptr when there is none.
const OutputFormat* format_for_output(const std::string& path);

// ".png, .tga, .mp4 or .webm": the endings the formats take, for messages.
std::string output_endings();
