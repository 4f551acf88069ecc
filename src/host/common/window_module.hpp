// The window host lives in a module of its own (torbanix-sdl.so, linked with
// SDL2) that is loaded only when a window is asked for, so `render`, the
// headless host and the terminal host start without loading SDL2 and its
// fifty libraries (host/common/module_loader.hpp says where it is found).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/common/module_loader.hpp"
#include "host/common/options.hpp"
#include "pc/host.hpp"

namespace host {

// Bumped whenever this table changes, so a stale module is refused.
constexpr int kWindowModuleVersion = 2;

// What the module offers, filled in by its entry point.
struct WindowModule {
  int version;
  // Opens the window; null with a one-line *error without a display.
  std::unique_ptr<pc::Host> (*make_window_host)(const HostOptions& options, std::string* error);
};

// Loads the module at the first call and returns it (the same one after
// that); null with a one-line *error when it cannot be found or loaded.
inline const WindowModule* load_window_module(std::string* error) {
  return load_module_once<WindowModule, kWindowModuleVersion>(
      "torbanix-sdl.so", "torbanix_window_module", "window", error);
}

}  // namespace host

// The module's entry point.
extern "C" const host::WindowModule* torbanix_window_module();
