// Finds and loads the explorer's window module.
#include "explore/window_module.hpp"

#include <mutex>

#include "host/common/module_loader.hpp"

namespace explore {

namespace {

// Handed to the loader as its check of the table; the version must equal the one this program was
// built with.
bool of_this_build(const void* table) {
  return static_cast<const WindowModule*>(table)->version == kWindowModuleVersion;
}

}  // namespace

const WindowModule* load_window_module(std::string* error) {
  static std::once_flag once;
  static const WindowModule* module = nullptr;
  static std::string why;
  // Loading is tried once per process: a failure is remembered, and later calls return null with
  // the same message.
  std::call_once(once, [] {
    module = static_cast<const WindowModule*>(
        host::load_module("torbanix-explore.so", "torbanix_explore_window_module",
                          "explorer window", &of_this_build, &why));
  });
  if (module == nullptr && error != nullptr) *error = why;
  return module;
}

}  // namespace explore
