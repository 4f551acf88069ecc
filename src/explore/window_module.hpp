// The explorer's window lives in a module of its own (torbanix-explore.so,
// linked with SDL2), loaded only when `torbanix explore` opens a window, as
// the program's window host is (host/common/module_loader.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "explore/view.hpp"
#include "fractal/kernel.hpp"
#include "sys/exit_status.hpp"

namespace explore {

// Bumped whenever this table changes, so a stale module is refused.
constexpr int kWindowModuleVersion = 1;

struct WindowSettings {
  View start;
  int32_t width = 1280;  // the picture, which is the window's inside
  int32_t height = 960;
  bool size_given = false;  // asked for: refused when the desktop cannot give it
  bool fullscreen = false;
  bool terminal = false;  // --host=terminal: in the terminal instead of a window
  int threads = 0;
  Kernel kernel = Kernel::kAuto;
  int icon_size = 0;  // the program's icon, icon_size x icon_size RGB
  std::vector<uint8_t> icon;
};

// Exit statuses of a window's run.
inline constexpr int kWindowClosed = exit_status::kSuccess;
inline constexpr int kWindowCannotStart = exit_status::kFailure;  // no display, no window
inline constexpr int kWindowRefused = exit_status::kUsage;        // a size the desktop cannot give

struct WindowModule {
  int version;
  // Opens the window and explores until it is closed; a status above, with
  // a one-line *error for 1 and 2.
  int (*run)(const WindowSettings& settings, std::string* error);
};

// The module, loaded at the first call; null with a one-line *error.
const WindowModule* load_window_module(std::string* error);

}  // namespace explore

extern "C" const explore::WindowModule* torbanix_explore_window_module();
