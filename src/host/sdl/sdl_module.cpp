// The entry point of the window host's module (see host/common/window_module.hpp).
#include <memory>
#include <string>
#include <utility>

#include "host/common/window_module.hpp"
#include "host/sdl/sdl_audio.hpp"
#include "host/sdl/sdl_host.hpp"

namespace {

class ModuleSpeaker final : public host::SpeakerSound {
 public:
  explicit ModuleSpeaker(std::unique_ptr<host::SpeakerAudio> audio) : audio_(std::move(audio)) {}
  void set_tone(uint32_t frequency_hz) override { audio_->set_tone(frequency_hz); }

 private:
  std::unique_ptr<host::SpeakerAudio> audio_;
};

std::unique_ptr<host::SpeakerSound> open_speaker(std::string* error) {
  std::unique_ptr<host::SpeakerAudio> audio = host::SpeakerAudio::open(error);
  if (!audio) return nullptr;
  return std::make_unique<ModuleSpeaker>(std::move(audio));
}

const host::WindowModule kModule{host::kWindowModuleVersion, &host::make_sdl_host, &open_speaker};

}  // namespace

extern "C" __attribute__((visibility("default"))) const host::WindowModule*
torbanix_window_module() {
  return &kModule;
}
