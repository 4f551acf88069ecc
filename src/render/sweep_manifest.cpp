// The sweep's manifest: reading it, and appending a frame's line.
#include "render/sweep_manifest.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "sys/file_writer.hpp"

namespace {

// Entries are keyed by the last part of the path, so lines still match when the sweep's folder is
// moved or named another way.
std::string base_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The parameters as one field: keyword=text, separated by tabs (the texts
// the program writes hold no tab or newline).
std::string joined(const sys::PngText& texts) {
  // Each pair brings its own leading tab, so the result follows the CRC directly and equals what
  // load keeps from the third tab on. The order of the pairs counts, as recorded compares the
  // whole string.
  std::string line;
  for (const auto& [key, value] : texts) line += "\t" + key + "=" + value;
  return line;
}

bool fits_a_line(const std::string& name) {
  return name.find_first_of("\t\n") == std::string::npos;
}

}  // namespace

// The folder is borrowed and must outlive the manifest; run_sweep declares it first for that.
SweepManifest::SweepManifest(const std::string& output, const sys::Folder* folder)
    : path_(output + ".manifest"), folder_(folder) {}

SweepManifest::~SweepManifest() {
  if (fd_ >= 0) ::close(fd_);
}

void SweepManifest::load() {
  std::ifstream in(path_, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  size_t start = 0;
  // Only whole lines: a line without its newline was cut short.
  for (size_t end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start)) {
    const std::string line = text.substr(start, end - start);
    const size_t a = line.find('\t');
    const size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
    const size_t c = b == std::string::npos ? b : line.find('\t', b + 1);
    // The three tabs part name, length, CRC and parameters; a line with fewer is passed over
    // without an error.
    if (c == std::string::npos) continue;
    Entry entry;
    unsigned long long size = 0;
    unsigned crc = 0;
    char tail = 0;
    // Exactly two conversions must succeed. The %c catches anything left after the CRC: a ninth
    // hex digit makes the count 3 and the line is dropped.
    if (std::sscanf(line.substr(a + 1, c - a - 1).c_str(), "%llu\t%8x%c", &size, &crc, &tail) != 2)
      continue;
    entry.digest = {size, static_cast<uint32_t>(crc)};
    entry.texts = line.substr(c);
    // Assignment replaces an earlier entry, so the last line for a frame counts.
    entries_[line.substr(0, a)] = std::move(entry);
  }
}

std::optional<FileDigest> SweepManifest::recorded(const std::string& frame_path,
                                                  const sys::PngText& texts) const {
  // Knows just what load has read: record does not add to entries_.
  if (!fits_a_line(base_name(frame_path))) return std::nullopt;
  const auto found = entries_.find(base_name(frame_path));
  if (found == entries_.end() || found->second.texts != joined(texts)) return std::nullopt;
  return found->second.digest;
}

bool SweepManifest::record(const std::string& frame_path, const sys::PngText& texts,
                           std::string* error) {
  // A name that would break its line is not recorded: the frame is made
  // again by a --resume.
  if (!fits_a_line(base_name(frame_path))) return true;
  // Taken before the lock, so frames finishing side by side do not wait for each other's reading.
  const std::optional<FileDigest> digest = file_digest(frame_path, folder_);
  if (!digest) {
    *error = "cannot read back " + frame_path + ": " + std::strerror(errno);
    return false;
  }
  // Two tabs, at most 20 digits, 8 hex digits and the null need 31 bytes.
  char numbers[48];
  std::snprintf(numbers, sizeof numbers, "\t%" PRIu64 "\t%08x", digest->size, digest->crc);
  const std::string line = base_name(frame_path) + numbers + joined(texts) + "\n";
  const std::lock_guard<std::mutex> lock(mutex_);
  // The first record opens the file and the destructor closes it, so a run that records nothing
  // creates no manifest. The lock covers the opening too, or two frames could each open it and
  // lose a descriptor.
  if (fd_ < 0) {
    // Never through a link, never into a FIFO or a device.
    constexpr int kFlags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    fd_ = folder_ != nullptr ? ::openat(folder_->fd(), base_name(path_).c_str(), kFlags, 0666)
                             : ::open(path_.c_str(), kFlags, 0666);
    struct stat st {};
    // O_NONBLOCK keeps the open from waiting on a FIFO without a reader, but a FIFO with one still
    // opens, so the type is checked on the descriptor itself.
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(fd_);
      // Keeps the destructor from closing the descriptor again and lets the next record retry the
      // open.
      fd_ = -1;
      errno = EINVAL;
      *error = "cannot write " + path_ + ": it is not a regular file";
      return false;
    }
    if (fd_ < 0) {
      *error = "cannot write " + path_ + ": " + std::strerror(errno);
      return false;
    }
  }
  if (!sys::write_all(fd_, line.data(), line.size())) {
    *error = "cannot write " + path_ + ": " + std::strerror(errno);
    return false;
  }
  return true;
}
