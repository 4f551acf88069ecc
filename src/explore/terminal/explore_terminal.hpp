// `torbanix explore --host=terminal`: the explorer in the terminal it runs
// in, the picture in sixel or kitty images where the terminal draws them,
// else in half blocks (two pixels a cell), the status on the last row, the
// window's keys, and the mouse where the terminal reports it (SGR mouse:
// the wheel zooms about the pointer, a left drag pans, a right drag zooms
// into its box).
#pragma once

#include <string>

#include "explore/window_module.hpp"

namespace explore {

// Explores until q or Esc; a window status (kWindowClosed, or
// kWindowCannotStart with *error). The render commands of the pictures
// saved go to standard output once the terminal is given back.
int run_terminal_explorer(const WindowSettings& settings, std::string* error);

}  // namespace explore
