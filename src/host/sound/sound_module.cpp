// The entry point of the terminal's sound module (see host/common/sound_module.hpp).
#include <memory>
#include <string>

#include "host/common/sound_module.hpp"
#include "host/sound/alsa_speaker.hpp"

namespace {

std::unique_ptr<host::SpeakerSound> open_speaker(std::string* error) {
  return host::AlsaSpeaker::open(error);
}

const host::SoundModule kModule{host::kSoundModuleVersion, &open_speaker};

}  // namespace

extern "C" __attribute__((visibility("default"))) const host::SoundModule* torbanix_sound_module() {
  return &kModule;
}
