// The window host lives in a module of its own (torbanix-sdl.so, linked with
// SDL2) that is loaded only when a window or the sound card is asked for, so
// `render`, the headless host and the terminal host without sound start
// without loading SDL2 and its fifty libraries.
//
// The module resolves what it uses of the program and the machine against
// the executable, which exports them; it is found beside the executable or in
// ../lib/torbanix/ from it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/common/options.hpp"
#include "pc/host.hpp"

namespace host {

// The PC speaker through the sound card (for a host that has no window).
class SpeakerSound {
 public:
  virtual ~SpeakerSound() = default;
  virtual void set_tone(uint32_t frequency_hz) = 0;  // from now on; 0 = silence
};

// Bumped whenever this table changes, so a stale module is refused.
constexpr int kWindowModuleVersion = 1;

// What the module offers, filled in by its entry point.
struct WindowModule {
  int version;
  // Opens the window; null with a one-line *error without a display.
  std::unique_ptr<pc::Host> (*make_window_host)(const HostOptions& options, std::string* error);
  // Opens the default sound device; null with a one-line *error without one.
  std::unique_ptr<SpeakerSound> (*open_speaker)(std::string* error);
};

// Loads the module at the first call and returns it (the same one after
// that); null with a one-line *error when it cannot be found or loaded.
const WindowModule* load_window_module(std::string* error);

}  // namespace host

// The module's entry point.
extern "C" const host::WindowModule* torbanix_window_module();
