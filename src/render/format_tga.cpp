// TARGA pictures: uncompressed 24-bit true colour with the snapshot writer's
// header (top row first, descriptor 20h). The format keeps no parameters, so
// a file is known again only by a digest recorded when it was written.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "render/format_output.hpp"
#include "render/output_format.hpp"
#include "sys/file_writer.hpp"
#include "sys/tga_header.hpp"

namespace {

// Red, green, blue to the file's blue, green, red.
void to_file_order(const uint8_t* rgb, std::vector<uint8_t>* out) {
  // The loop runs over the size of *out, so `rgb` must hold at least that many bytes and the size
  // must be a multiple of three. A pixel 10, 20, 30 comes out as 30, 20, 10.
  for (std::size_t k = 0; k < out->size(); k += 3) {
    (*out)[k] = rgb[k + 2];
    (*out)[k + 1] = rgb[k + 1];
    (*out)[k + 2] = rgb[k];
  }
}

// A row takes one of three ways: appended when rows come top row first, written at its own offset
// when they come bottom row first into a seekable file, or parked in the scratch file until
// commit() replays them in order.
class TgaWriter final : public PictureWriter {
 public:
  bool open(const std::string& path, const PictureSpec& spec, std::string* error) {
    height_ = spec.height;
    bottom_up_ = spec.bottom_up;
    // The length of row_ is also the row stride that row_offset() works with, so it is set before
    // any row arrives.
    row_.assign(static_cast<std::size_t>(spec.width) * 3, 0);
    if (!out_.open(path, spec.folder, error)) return false;
    // Rows that come bottom row first go straight to their place in a file;
    // a stream's wait in a scratch file.
    if (bottom_up_ && !out_.file().seekable() && !out_.open_scratch(error)) return false;
    const auto header = sys::tga_true_colour_header(static_cast<uint16_t>(spec.width),
                                                    static_cast<uint16_t>(spec.height));
    std::string why;
    // The header goes out before any row in all three cases, so appended rows follow it and placed
    // rows can count their offsets from its end.
    if (!out_.file().write(header.data(), header.size(), &why)) return out_.fail(why, error);
    return true;
  }

  bool write_row(int32_t y, const uint8_t* rgb, std::string* error) override {
    std::string why;
    // Scratch rows stay in red, green, blue order; commit() swaps them when it reads them back.
    if (out_.scratch() >= 0) {
      if (!sys::pwrite_all(out_.scratch(), rgb, row_.size(), row_offset(y))) {
        *error = "cannot write the scratch rows of " + out_.file().path() + ": " +
                 std::strerror(errno);
        // The message is made first, because discard() closes descriptors and may change errno.
        out_.discard();
        return false;
      }
      return true;
    }
    to_file_order(rgb, &row_);
    if (bottom_up_) {
      // With a width of 100, row 2 starts 600 bytes after the header.
      const uint64_t at = sys::kTgaHeaderBytes + static_cast<uint64_t>(row_offset(y));
      if (!out_.file().write_at(at, row_.data(), row_.size(), &why)) return out_.fail(why, error);
      return true;
    }
    // `y` plays no part here, so the caller must hand the rows over as 0, 1, 2 and so on.
    if (!out_.file().write(row_.data(), row_.size(), &why)) return out_.fail(why, error);
    return true;
  }

  bool commit(std::string* error) override {
    if (out_.scratch() >= 0) {
      std::vector<uint8_t> rgb(row_.size());
      std::string why;
      // Reading from row 0 upwards turns the bottom-first rows into the top-first order a stream
      // needs, with only one row in memory at a time.
      for (int32_t y = 0; y < height_; ++y) {
        if (!sys::pread_all(out_.scratch(), rgb.data(), rgb.size(), row_offset(y))) {
          *error = "cannot read back the scratch rows of " + out_.file().path() + ": " +
                   std::strerror(errno);
          out_.discard();
          return false;
        }
        to_file_order(rgb.data(), &row_);
        if (!out_.file().write(row_.data(), row_.size(), &why)) return out_.fail(why, error);
      }
    }
    return out_.commit(error);
  }

 private:
  off_t row_offset(int32_t y) const {
    // Both factors are widened before multiplying: row 30000 of a picture 30000 pixels wide starts
    // at byte 2,700,000,000, too much for a 32-bit int.
    return static_cast<off_t>(y) * static_cast<off_t>(row_.size());
  }

  FormatOutput out_;  // a stream's rows, made bottom row first, in its scratch file
  int32_t height_ = 0;
  bool bottom_up_ = false;
  std::vector<uint8_t> row_;
};

bool header_is(const std::string& path, const PictureSpec& spec) {
  const auto expected = sys::tga_true_colour_header(static_cast<uint16_t>(spec.width),
                                                    static_cast<uint16_t>(spec.height));
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::array<uint8_t, sys::kTgaHeaderBytes> header{};
  // A file shorter than the header gives a short count and so does not match.
  const bool read = std::fread(header.data(), 1, header.size(), f) == header.size();
  std::fclose(f);
  return read && header == expected;
}

class TgaFormat final : public OutputFormat {
 public:
  const char* name() const override { return "TARGA"; }
  const char* ending() const override { return ".tga"; }
  bool keeps_parameters() const override { return false; }

  std::unique_ptr<PictureWriter> open(const std::string& path, const PictureSpec& spec,
                                      std::string* error) const override {
    return open_writer<TgaWriter>(path, spec, error);
  }

  // The cheap tests come first, since the digest at the end has to be taken over the file's
  // content.
  bool holds(const std::string& path, const PictureSpec& spec,
             const std::optional<FileDigest>& recorded) const override {
    struct stat st {};
    if (!recorded || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // For 640x480 this is 921,600 bytes plus the header.
    const uint64_t size = sys::kTgaHeaderBytes + static_cast<uint64_t>(spec.width) *
                                                     static_cast<uint64_t>(spec.height) * 3;
    if (static_cast<uint64_t>(st.st_size) != size || recorded->size != size) return false;
    if (!header_is(path, spec)) return false;
    return file_digest(path) == recorded;
  }
};

}  // namespace

// One object serves the whole run, so its address can be compared to tell the format, as the join
// command does.
const OutputFormat& tga_format() {
  static const TgaFormat kFormat;
  return kFormat;
}
