// The window host: shows the machine in a desktop window (the screen as a 4:3
// monitor would show it), takes its keys from the keyboard and sounds the PC
// speaker through the sound card. Built only when SDL2 is available
// (TORBANIX_HAVE_SDL).
#pragma once

#include <memory>
#include <string>

#include "host/common/options.hpp"
#include "pc/host.hpp"

namespace host {

// Opens the window (and the sound device when there is one; without one the
// run is silent after a one-line warning on standard error). The host puts
// the machine's clock on real time at its first call (main may do so
// earlier). Returns null with a one-line `*error` when there is no display
// to open a window on.
std::unique_ptr<pc::Host> make_sdl_host(const host::HostOptions& options, std::string* error);

}  // namespace host
