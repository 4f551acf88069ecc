// Finds and loads the terminal's sound module.
#include "host/common/sound_module.hpp"

#include <mutex>

#include "host/common/module_loader.hpp"

namespace host {
namespace {

struct Loaded {
  const SoundModule* module = nullptr;
  std::string error;
};

// The version is read through this build's layout, so it must stay the first member for a stale
// table to be recognised.
bool of_this_build(const void* table) {
  return static_cast<const SoundModule*>(table)->version == kSoundModuleVersion;
}

}  // namespace

const SoundModule* load_sound_module(std::string* error) {
  static std::once_flag once;
  static Loaded loaded;
  // A failed load is kept as well: later calls do not try again and get the same message.
  std::call_once(once, [] {
    loaded.module = static_cast<const SoundModule*>(load_module(
        "torbanix-sound.so", "torbanix_sound_module", "sound", &of_this_build, &loaded.error));
  });
  if (loaded.module == nullptr && error != nullptr) *error = loaded.error;
  return loaded.module;
}

}  // namespace host
