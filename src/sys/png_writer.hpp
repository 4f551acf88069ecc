// The one PNG encoder (libpng) of the recordings and the render command:
// 8-bit RGB, rows top first, written through an OutputFile so that errors
// (a full disk) come back as messages, never as libpng's own lines on
// standard error. Text chunks (tEXt) go before the picture data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sys {

class OutputFile;

using PngText = std::vector<std::pair<std::string, std::string>>;  // keyword, text

struct PngOptions {
  int compression_level = 6;  // zlib's 0-9; recordings use 1 (fast beats small)
  PngText text;               // keywords of 1-79 Latin-1 characters
};

class PngWriter {
 public:
  PngWriter();
  ~PngWriter();
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  // Starts a width x height picture in `out` (which must outlive the writer).
  bool start(OutputFile& out, uint32_t width, uint32_t height, const PngOptions& options,
             std::string* error);
  // The next row from the top: width x 3 bytes red, green, blue.
  bool row(const uint8_t* rgb, std::string* error);
  // Ends the picture (the file itself is committed by its owner).
  bool finish(std::string* error);

  struct State;  // libpng's structures and the first failure

 private:
  std::unique_ptr<State> state_;
};

// A whole RGB picture (rows top first, width x height x 3 bytes) into `out`,
// opened by the caller, and committed. False with `*error`.
bool write_png(OutputFile& out, uint32_t width, uint32_t height, const uint8_t* rgb,
               const PngOptions& options, std::string* error);

// The same into `path`,
// replacing nothing unless `replace`: a temporary beside it, published when
// complete. False with `*error`.
bool write_png_file(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgb,
                    const PngOptions& options, bool replace, std::string* error);

}  // namespace sys
