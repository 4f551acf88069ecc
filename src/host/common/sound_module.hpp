// The terminal host's sound lives in a module of its own (torbanix-sound.so,
// linked with ALSA's libasound and nothing of a window system), loaded only
// when the terminal host plays the speaker, so a terminal session maps no
// window library (host/common/module_loader.hpp says where it is found). The
// window host plays through its own library's sound instead.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/common/module_loader.hpp"

namespace host {

// The PC speaker through the sound card.
class SpeakerSound {
 public:
  virtual ~SpeakerSound() = default;
  virtual void set_tone(uint32_t frequency_hz) = 0;  // from now on; 0 = silence
};

// Bumped whenever this table changes, so a stale module is refused.
constexpr int kSoundModuleVersion = 1;

// What the module offers, filled in by its entry point.
struct SoundModule {
  int version;
  // Opens the default sound device; null with a one-line *error ("no sound
  // device (...)") without one. Its thread takes the calling thread's signal
  // mask; its library's messages on standard error are the caller's to hide.
  std::unique_ptr<SpeakerSound> (*open_speaker)(std::string* error);
};

// Loads the module at the first call and returns it (the same one after
// that); null with a one-line *error when it cannot be found or loaded.
inline const SoundModule* load_sound_module(std::string* error) {
  return load_module_once<SoundModule, kSoundModuleVersion>(
      "torbanix-sound.so", "torbanix_sound_module", "sound", error);
}

}  // namespace host

// The module's entry point.
extern "C" const host::SoundModule* torbanix_sound_module();
