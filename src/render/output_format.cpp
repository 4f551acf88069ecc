// Choosing a picture's format by its output name.
#include "render/output_format.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "sys/file_writer.hpp"

namespace {

// Only the path's characters are lowered, so `ending` must itself be in lower case: "A.PNG"
// matches ".png".
bool ends_with_any_case(const std::string& path, const char* ending) {
  const std::string tail(ending);
  if (path.size() < tail.size()) return false;
  for (std::size_t k = 0; k < tail.size(); ++k) {
    // Through unsigned char, because std::tolower is undefined for a negative char, as a UTF-8
    // byte may be.
    const auto c = static_cast<unsigned char>(path[path.size() - tail.size() + k]);
    if (std::tolower(c) != tail[k]) return false;
  }
  return true;
}

}  // namespace

std::span<const OutputFormat* const> output_formats() {
  // Static, because the returned span only points at this array.
  static const std::array<const OutputFormat*, 4> kFormats = {&png_format(), &tga_format(),
                                                              &mp4_format(), &webm_format()};
  return kFormats;
}

const OutputFormat* format_for_name(const std::string& path) {
  for (const OutputFormat* format : output_formats()) {
    if (ends_with_any_case(path, format->ending())) return format;
  }
  return nullptr;
}

const OutputFormat* format_for_output(const std::string& path) {
  // The ending decides first; the file system is asked only about names no format takes.
  if (const OutputFormat* format = format_for_name(path)) return format;
  // Standard output, a FIFO or a device names no file format: they get a
  // TARGA.
  struct stat st {};
  // A path that stat cannot reach counts as no stream, so the result is nullptr.
  const bool stream = path == "-" || (::stat(path.c_str(), &st) == 0 &&
                                      (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)));
  return stream ? &tga_format() : nullptr;
}

std::string output_endings() {
  std::string text;
  const auto formats = output_formats();
  for (std::size_t k = 0; k < formats.size(); ++k) {
    // With four endings, k = 1 and 2 put ", " before theirs and k = 3 puts " or ".
    if (k > 0) text += k + 1 == formats.size() ? " or " : ", ";
    text += formats[k]->ending();
  }
  return text;
}

// row_bytes_ is declared before rgb_, so it is already set when it sizes the buffer.
PictureBuffer::PictureBuffer(const PictureSpec& spec)
    : row_bytes_(static_cast<std::size_t>(spec.width) * 3),
      rgb_(row_bytes_ * static_cast<std::size_t>(spec.height)) {}

bool PictureBuffer::write_row(int32_t y, const uint8_t* rgb, std::string*) {
  // The place follows from y alone, so rows may come in either order; y must lie in 0 to height -
  // 1.
  std::copy(rgb, rgb + row_bytes_, rgb_.begin() + static_cast<std::ptrdiff_t>(row_bytes_) * y);
  return true;
}

std::optional<FileDigest> file_digest(const std::string& path, const sys::Folder* folder) {
  const int fd = folder != nullptr
                     ? ::openat(folder->fd(), sys::name_of(path).c_str(), O_RDONLY | O_CLOEXEC)
                     : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  FileDigest digest;
  uLong crc = crc32(0L, Z_NULL, 0);
  std::vector<unsigned char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    // A signal that interrupts the read is no failure: the same read is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return std::nullopt;
    }
    // End of file; an empty file gives size 0 and CRC 0.
    if (got == 0) break;
    crc = crc32(crc, buffer.data(), static_cast<uInt>(got));
    digest.size += static_cast<uint64_t>(got);
  }
  ::close(fd);
  digest.crc = static_cast<uint32_t>(crc);
  return digest;
}
