// A module of another build, for the tests that plant it beside a copy of the
// program: the entry points of the window's and the sound's modules, giving
// tables one version ahead of this build's, with nothing behind them.
#include "host/common/sound_module.hpp"
#include "host/common/window_module.hpp"

namespace {
const host::WindowModule kWindow{host::kWindowModuleVersion + 1, nullptr};
const host::SoundModule kSound{host::kSoundModuleVersion + 1, nullptr};
}  // namespace

extern "C" const host::WindowModule* torbanix_window_module() { return &kWindow; }
extern "C" const host::SoundModule* torbanix_sound_module() { return &kSound; }
