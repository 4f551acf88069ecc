// The PNG parameter reader of `render --from` on any file: it never crashes
// or allocates what a chunk merely claims, and whatever it reports, and
// whatever the render options make of the texts it found, reaches standard
// error without a raw control character.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/png_parameters.hpp"
#include "render/render_command.hpp"

namespace {

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_png_parameters: %s\n", what);
    std::abort();
  }
}

void require_printable(const std::string& message) {
  for (unsigned char c : message)
    require(c >= 0x20 && c != 0x7F && c != 0x9B, "a raw control character in a message");
}

// The file's bytes under a name of their own, in memory.
class MemoryFile {
 public:
  MemoryFile(const uint8_t* data, std::size_t size) : fd_(::memfd_create("png", MFD_CLOEXEC)) {
    require(fd_ >= 0, "no memory file");
    require(::write(fd_, data, size) == static_cast<ssize_t>(size), "memory file not written");
  }
  ~MemoryFile() { ::close(fd_); }
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const MemoryFile file(data, size);
  std::vector<std::string> options;
  std::string error;
  if (!options_from_png(file.path(), &options, &error)) {
    require(!error.empty(), "refused without a reason");
    require_printable(error);
    return 0;
  }
  options.push_back("--output=never-written.png");
  const RenderParse parsed = parse_render_options(options);
  if (!parsed.ok) require_printable(parsed.error);
  TextChunks texts;
  decode_whole_png(file.path(), 8, 6, &texts);
  return 0;
}
