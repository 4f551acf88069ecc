#include "render/format_output.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

std::string cannot(const std::string& what) { return "cannot write " + what; }

// Beside the output when it is a file (`folder`, its folder's descriptor),
// else in the temporary folder (TMPDIR, else /tmp). Unnamed, so nothing is
// ever left of it; -1 with errno set. `*where` says which folder, for a
// message.
int open_scratch_file(int folder, std::string* where) {
  if (folder >= 0) {
    *where = "beside it";
    return sys::anonymous_file(folder);
  }
  const char* tmp = std::getenv("TMPDIR");
  const bool from_env = tmp != nullptr && *tmp != '\0';
  *where = std::string("in ") + (from_env ? tmp : "/tmp") + (from_env ? " (TMPDIR)" : "");
  const int dir = ::open(from_env ? tmp : "/tmp", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  const int fd = sys::anonymous_file(dir);
  const int err = errno;
  ::close(dir);
  errno = err;
  return fd;
}

}  // namespace

bool FormatOutput::open(const std::string& path, const sys::Folder* folder, std::string* error) {
  std::string why;
  const bool opened = folder != nullptr
                          ? out_.open(*folder, path, sys::OutputFile::Existing::Replace, &why)
                          : out_.open(path, sys::OutputFile::Existing::Replace, &why);
  if (opened) return true;
  *error = cannot(why);
  return false;
}

bool FormatOutput::open_scratch(std::string* error) {
  std::string where;
  scratch_fd_ = open_scratch_file(out_.folder(), &where);
  if (scratch_fd_ >= 0) return true;
  *error = "cannot make a scratch file for " + out_.path() + " " + where + ": " +
           std::strerror(errno);
  discard();
  return false;
}

bool FormatOutput::commit(std::string* error) {
  std::string why;
  if (!out_.commit(&why)) return fail(why, error);
  discard();
  return true;
}

void FormatOutput::discard() {
  out_.discard();
  if (scratch_fd_ >= 0) ::close(scratch_fd_);
  scratch_fd_ = -1;
}

bool FormatOutput::fail(const std::string& why, std::string* error) {
  *error = cannot(why);
  discard();
  return false;
}
