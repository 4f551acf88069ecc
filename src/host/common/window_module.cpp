// Finds and loads the window host's module.
#include "host/common/window_module.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <vector>

namespace host {
namespace {

constexpr const char* kModuleName = "torbanix-sdl.so";

// The folder of the running executable, with its final slash; empty when
// it cannot be told.
std::string executable_folder() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  const std::string exe(path, static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string{} : exe.substr(0, slash + 1);
}

struct Loaded {
  const WindowModule* module = nullptr;
  std::string error;
};

Loaded load() {
  const std::string folder = executable_folder();
  if (folder.empty())
    return {nullptr, "cannot find the window module (the executable's folder is unknown)"};
  // Beside the executable (the build tree), then the installed place.
  const std::vector<std::string> candidates = {folder + kModuleName,
                                               folder + "../lib/torbanix/" + kModuleName};
  std::string why;
  for (const std::string& path : candidates) {
    if (::access(path.c_str(), F_OK) != 0) continue;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* message = ::dlerror();
      why = "cannot load the window module " + path + ": " + (message ? message : "unknown error");
      continue;
    }
    auto entry =
        reinterpret_cast<const WindowModule* (*)()>(::dlsym(handle, "torbanix_window_module"));
    const WindowModule* module = entry ? entry() : nullptr;
    if (module == nullptr || module->version != kWindowModuleVersion) {
      ::dlclose(handle);
      why = "the window module " + path + " belongs to another build";
      continue;
    }
    return {module, {}};  // stays loaded for the rest of the run
  }
  if (why.empty())
    why = std::string("cannot find the window module ") + kModuleName + " beside " + folder;
  return {nullptr, why};
}

}  // namespace

const WindowModule* load_window_module(std::string* error) {
  static std::once_flag once;
  static Loaded loaded;
  std::call_once(once, [] { loaded = load(); });
  if (loaded.module == nullptr && error != nullptr) *error = loaded.error;
  return loaded.module;
}

}  // namespace host
