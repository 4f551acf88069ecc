// The entry point of the window host's module (see host/common/window_module.hpp).
#include "host/common/window_module.hpp"
#include "host/sdl/sdl_host.hpp"

namespace {

const host::WindowModule kModule{host::kWindowModuleVersion, &host::make_sdl_host};

}  // namespace

extern "C" __attribute__((visibility("default"))) const host::WindowModule*
torbanix_window_module() {
  return &kModule;
}
