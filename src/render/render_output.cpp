// The render command's picture file: TARGA or PNG, streamed row by row.
#include "render/render_output.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "fractal/render_threads.hpp"
#include "render/png_bands.hpp"
#include "sys/tga_header.hpp"

namespace {

std::string cannot(const std::string& what) { return "cannot write " + what; }

// Scratch rows: beside the output when it is a file, else in the temporary
// folder. Unnamed, so nothing is ever left of them.
int open_spill(int folder) {
  if (folder >= 0) return sys::anonymous_file(folder);
  const char* tmp = std::getenv("TMPDIR");
  const int dir =
      ::open(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  const int fd = sys::anonymous_file(dir);
  const int err = errno;
  ::close(dir);
  errno = err;
  return fd;
}

}  // namespace

PictureFile::Format PictureFile::format_for(const std::string& path) {
  if (path.size() < 4) return Format::Tga;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".png" ? Format::Png : Format::Tga;
}

PictureFile::PictureFile() = default;
PictureFile::~PictureFile() { discard(); }

bool PictureFile::open(const std::string& path, int32_t width, int32_t height, bool bottom_up,
                       std::string* error, const sys::PngText& text) {
  discard();
  format_ = format_for(path);
  width_ = width;
  height_ = height;
  bottom_up_ = bottom_up;
  text_ = text;
  row_buffer_.assign(static_cast<std::size_t>(width) * 3, 0);
  std::string why;
  if (!out_.open(path, sys::OutputFile::Existing::Replace, &why)) {
    *error = cannot(why);
    return false;
  }
  open_ = true;
  // Rows that come bottom row first for a file written in order wait in a
  // scratch file: a PNG's as compressed bands, a TARGA stream's as rows;
  // they are put in order at the end.
  if (bottom_up_ && (format_ == Format::Png || !out_.seekable())) {
    spill_fd_ = open_spill(out_.folder());
    if (spill_fd_ < 0) {
      *error = "cannot make a scratch file for " + path + ": " + std::strerror(errno);
      discard();
      return false;
    }
  }
  if (format_ == Format::Tga) {
    const auto header =
        sys::tga_true_colour_header(static_cast<uint16_t>(width), static_cast<uint16_t>(height));
    if (!out_.write(header.data(), header.size(), &why)) {
      *error = cannot(why);
      discard();
      return false;
    }
    return true;
  }
  png_ =
      std::make_unique<PngBandWriter>(out_, spill_fd_, width, height, text_, render_thread_count());
  if (!png_->start(&why)) {
    *error = cannot(why);
    discard();
    return false;
  }
  return true;
}

// A row in the file's own order and colours.
bool PictureFile::emit_row(const uint8_t* rgb, std::string* error) {
  std::string why;
  {
    // Blue, green, red.
    const std::size_t row_bytes = row_buffer_.size();
    for (std::size_t k = 0; k < row_bytes; k += 3) {
      row_buffer_[k] = rgb[k + 2];
      row_buffer_[k + 1] = rgb[k + 1];
      row_buffer_[k + 2] = rgb[k];
    }
    if (out_.write(row_buffer_.data(), row_bytes, &why)) return true;
  }
  *error = cannot(why);
  discard();
  return false;
}

bool PictureFile::write_row(int32_t y, const uint8_t* rgb, std::string* error) {
  if (!open_) {
    *error = "no picture file is open";
    return false;
  }
  const std::size_t row_bytes = row_buffer_.size();
  if (format_ == Format::Png) {
    std::string why;
    if (png_->add_row(y, rgb, &why)) return true;
    *error = cannot(why);
    discard();
    return false;
  }
  if (spill_fd_ >= 0) {
    if (!sys::pwrite_all(spill_fd_, rgb, row_bytes,
                         static_cast<off_t>(y) * static_cast<off_t>(row_bytes))) {
      *error = "cannot write the scratch rows of " + out_.path() + ": " + std::strerror(errno);
      discard();
      return false;
    }
    return true;
  }
  if (format_ == Format::Tga && bottom_up_) {
    // Rows at their place from the top, whatever the order they come in.
    for (std::size_t k = 0; k < row_bytes; k += 3) {
      row_buffer_[k] = rgb[k + 2];
      row_buffer_[k + 1] = rgb[k + 1];
      row_buffer_[k + 2] = rgb[k];
    }
    std::string why;
    const uint64_t at = sys::kTgaHeaderBytes + static_cast<uint64_t>(y) * row_bytes;
    if (!out_.write_at(at, row_buffer_.data(), row_bytes, &why)) {
      *error = cannot(why);
      discard();
      return false;
    }
    return true;
  }
  return emit_row(rgb, error);
}

bool PictureFile::rows_from_spill(std::string* error) {
  std::vector<uint8_t> row(row_buffer_.size());
  for (int32_t y = 0; y < height_; ++y) {
    if (!sys::pread_all(spill_fd_, row.data(), row.size(),
                        static_cast<off_t>(y) * static_cast<off_t>(row.size()))) {
      *error = "cannot read back the scratch rows of " + out_.path() + ": " + std::strerror(errno);
      discard();
      return false;
    }
    if (!emit_row(row.data(), error)) return false;
  }
  return true;
}

bool PictureFile::commit(std::string* error) {
  if (!open_) {
    *error = "no picture file is open";
    return false;
  }
  if (format_ == Format::Tga && spill_fd_ >= 0 && !rows_from_spill(error)) return false;
  std::string why;
  if (format_ == Format::Png && !png_->finish(&why)) {
    *error = cannot(why);
    discard();
    return false;
  }
  if (!out_.commit(&why)) {
    *error = cannot(why);
    discard();
    return false;
  }
  discard();
  return true;
}

void PictureFile::discard() {
  png_.reset();  // its workers stop before the files go
  out_.discard();
  if (spill_fd_ >= 0) ::close(spill_fd_);
  spill_fd_ = -1;
  open_ = false;
}
