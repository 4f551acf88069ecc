// Finds and loads the window host's module.
#include "host/common/window_module.hpp"

#include <mutex>

#include "host/common/module_loader.hpp"

namespace host {
namespace {

struct Loaded {
  const WindowModule* module = nullptr;
  std::string error;
};

// Only the version may be read before this test passes, and it has to keep its place at the front
// of the table in every build.
bool of_this_build(const void* table) {
  return static_cast<const WindowModule*>(table)->version == kWindowModuleVersion;
}

}  // namespace

const WindowModule* load_window_module(std::string* error) {
  static std::once_flag once;
  static Loaded loaded;
  // Runs once even when several threads ask together; the outcome, good or bad, holds for the rest
  // of the process.
  std::call_once(once, [] {
    loaded.module = static_cast<const WindowModule*>(load_module(
        "torbanix-sdl.so", "torbanix_window_module", "window", &of_this_build, &loaded.error));
  });
  if (loaded.module == nullptr && error != nullptr) *error = loaded.error;
  return loaded.module;
}

}  // namespace host
