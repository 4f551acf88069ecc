/*
 * Opens a shared object from one of two places relative to the running executable and returns the
 * table its entry point gives. Each candidate is tried in turn, and the first table the caller's
 * accept function takes ends the search. Otherwise the last recorded reason becomes the error
 * text.
 */
#include "host/common/module_loader.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <vector>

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
  std::string why;
  for (const std::string& path : candidates) {
    // A missing file leaves why alone, so the reason an existing module was refused is not lost.
    if (::access(path.c_str(), F_OK) != 0) continue;
    // RTLD_NOW makes unresolved symbols fail here, where they can be reported, and not at a later
    // call.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* message = ::dlerror();
      why = "cannot load " + name + " " + path + ": " + (message ? message : "unknown error");
      continue;
    }
    auto get = reinterpret_cast<const void* (*)()>(::dlsym(handle, entry));
    const void* table = get ? get() : nullptr;
    // A missing entry point also ends up as a null table, so accept never sees null.
    if (table == nullptr || !accept(table)) {
      ::dlclose(handle);
      why = name + " " + path + " belongs to another build";
      continue;
    }
    return table;  // stays loaded for the rest of the run
  }
  if (why.empty()) why = "cannot find " + name + " " + file_name + " beside " + folder;
  if (error) *error = why;
  return nullptr;
}

}  // namespace host
