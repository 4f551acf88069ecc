#include "host/common/module_loader.hpp"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sys/file_writer.hpp"

namespace host {
namespace {

// The folder of the running executable, with its final slash; empty when
// it cannot be told.
std::string executable_folder() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  // readlink writes no terminating zero, so the string is built from the returned length.
  if (n <= 0) return {};
  const std::string exe(path, static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string{} : exe.substr(0, slash + 1);
}

// Why the file at `path` cannot be mapped as a shared object of this
// machine, or "" when it can: the loader maps what the program headers name,
// and a segment that lies past the end of the file faults (SIGBUS) when it
// is touched instead of failing to load.
std::string unmappable(const std::string& path) {
  // Non-blocking: a FIFO planted under the name must not hold us up.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat st {};
  std::string why;
  ElfW(Ehdr) header{};
  if (::fstat(fd, &st) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = "not a file";
  } else if (!sys::pread_all(fd, &header, sizeof header, 0) ||
             std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
             header.e_phentsize != sizeof(ElfW(Phdr))) {
    why = "not a shared object of this machine";
  } else {
    const auto size = static_cast<uint64_t>(st.st_size);
    const uint64_t table_end = static_cast<uint64_t>(header.e_phoff) +
                               uint64_t{header.e_phnum} * sizeof(ElfW(Phdr));
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    if (table_end > size ||
        !sys::pread_all(fd, segments.data(), segments.size() * sizeof(ElfW(Phdr)),
                        static_cast<off_t>(header.e_phoff))) {
      why = "cut short";
    } else {
      for (const ElfW(Phdr) & s : segments) {
        if (s.p_type == PT_LOAD && static_cast<uint64_t>(s.p_offset) + s.p_filesz > size)
          why = "cut short";
      }
    }
  }
  ::close(fd);
  return why;
}

}  // namespace

const void* load_module(const char* file_name, const char* entry, const char* what,
                        bool (*accept)(const void* table), std::string* error) {
  const std::string name = std::string("the ") + what + " module";
  const std::string folder = executable_folder();
  if (folder.empty()) {
    if (error) *error = "cannot find " + name + " (the executable's folder is unknown)";
    return nullptr;
  }
  // Beside the executable (the build tree), then the installed place.
  const std::vector<std::string> candidates = {folder + file_name,
                                               folder + "../lib/torbanix/" + file_name};
  std::vector<std::string> passed_over;
  for (const std::string& path : candidates) {
    if (::access(path.c_str(), F_OK) != 0) continue;
    const std::string damaged = unmappable(path);
    if (!damaged.empty()) {
      passed_over.push_back("cannot load " + name + " " + path + ": " + damaged);
      continue;
    }
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* message = ::dlerror();
      passed_over.push_back("cannot load " + name + " " + path + ": " +
                            (message ? message : "unknown error"));
      continue;
    }
    auto get = reinterpret_cast<const void* (*)()>(::dlsym(handle, entry));
    const void* table = get ? get() : nullptr;
    if (table == nullptr || !accept(table)) {
      ::dlclose(handle);
      passed_over.push_back("cannot load " + name + " " + path + ": of another build");
      continue;
    }
    for (const std::string& line : passed_over)
      std::fprintf(stderr, "torbanix: %s; using %s\n", line.c_str(), path.c_str());
    return table;  // stays loaded for the rest of the run
  }
  std::string why;
  for (const std::string& line : passed_over) why += (why.empty() ? "" : "; ") + line;
  if (why.empty()) why = "cannot find " + name + " " + file_name + " beside " + folder;
  if (error) *error = why;
  return nullptr;
}

}  // namespace host
