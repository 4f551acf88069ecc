#include "host/sdl/sdl_audio.hpp"

#include <SDL.h>

#include <cstddef>
#include <mutex>
#include <utility>

#include "host/common/pacer.hpp"
#include "host/common/quiet_stderr.hpp"

namespace host {

// ---- SpeakerAudio --------------------------------------------------------------

namespace {

// Gives SDL's audio back; SDL as a whole too when nothing else of it is in
// use (a host without a window plays the speaker alone).
void release_audio_subsystem() {
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

}  // namespace

struct SpeakerAudio::Device {
  static constexpr uint64_t kLagUs = speaker::kLagUs;

  std::mutex mutex;
  ToneScheduler scheduler{kSampleRate, kAmplitude, kRampMs, kLagUs};
  SDL_AudioDeviceID id = 0;
  uint32_t last_frequency_hz = 0;

  static void callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<Device*>(user);
    const uint64_t now = steady_now_us();
    std::lock_guard<std::mutex> lock(self->mutex);
    self->scheduler.render(reinterpret_cast<int16_t*>(stream),
                           static_cast<std::size_t>(len) / sizeof(int16_t), now);
  }
};

SpeakerAudio::SpeakerAudio(std::unique_ptr<Device> device) : device_(std::move(device)) {}

std::unique_ptr<SpeakerAudio> SpeakerAudio::open(std::string* error) {
  // SDL's own SIGINT/SIGTERM handlers would turn those signals into events
  // nobody reads; each host handles its signals itself.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  QuietStderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error) *error = std::string("no sound device (") + SDL_GetError() + ")";
    return nullptr;
  }
  auto device = std::make_unique<Device>();
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kBlockSamples;
  want.callback = &Device::callback;
  want.userdata = device.get();
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device plays, and a
  // file-writing driver writes exactly this format.
  device->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device->id == 0) {
    if (error) *error = std::string("no sound device (") + SDL_GetError() + ")";
    release_audio_subsystem();
    return nullptr;
  }
  SDL_PauseAudioDevice(device->id, 0);
  return std::unique_ptr<SpeakerAudio>(new SpeakerAudio(std::move(device)));
}

SpeakerAudio::~SpeakerAudio() {
  if (!device_) return;
  if (device_->last_frequency_hz != 0) {
    // Let a sounding tone fade out rather than end in a click.
    set_tone(0);
    SDL_Delay(static_cast<Uint32>(Device::kLagUs / 1000 + 2 * kBlockSamples * 1000 / kSampleRate));
  }
  SDL_CloseAudioDevice(device_->id);
  release_audio_subsystem();
}

void SpeakerAudio::set_tone(uint32_t frequency_hz) {
  const ToneEvent event{steady_now_us(), frequency_hz};
  std::lock_guard<std::mutex> lock(device_->mutex);
  device_->scheduler.push(event);
  device_->last_frequency_hz = frequency_hz;
}

}  // namespace host
