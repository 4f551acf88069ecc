#include "host/sdl/sdl_audio.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "host/common/pacer.hpp"
#include "host/common/quiet_stderr.hpp"

namespace host {

// ---- SquareWave ----------------------------------------------------------------

namespace {

// The correction that turns the naive square's jump at phase 0 into a
// band-limited step (two-sample polynomial BLEP).
double poly_blep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

}  // namespace

SquareWave::SquareWave(int sample_rate, double amplitude, double ramp_ms)
    : sample_rate_(sample_rate),
      amplitude_(amplitude),
      ramp_step_(1.0 / std::max(1.0, ramp_ms * sample_rate / 1000.0)) {}

void SquareWave::set_frequency(uint32_t frequency_hz) {
  // Above a quarter of the sample rate the edges can no longer be shaped;
  // such a tone is beyond hearing at this rate anyway.
  if (frequency_hz > static_cast<uint32_t>(sample_rate_ / 4)) frequency_hz = 0;
  if (frequency_hz != 0) {
    if (gain_ == 0.0) phase_ = 0.0;  // a fresh tone starts at the top of a period
    phase_step_ = static_cast<double>(frequency_hz) / sample_rate_;
  }
  // A stopped tone keeps its pitch while it fades out.
  frequency_hz_ = frequency_hz;
}

double SquareWave::next() {
  const double target = frequency_hz_ != 0 ? 1.0 : 0.0;
  if (gain_ < target) {
    gain_ = std::min(target, gain_ + ramp_step_);
  } else if (gain_ > target) {
    gain_ = std::max(target, gain_ - ramp_step_);
  }
  if (gain_ == 0.0) return 0.0;

  const double dt = phase_step_;
  double v = phase_ < 0.5 ? 1.0 : -1.0;
  v += poly_blep(phase_, dt);
  double falling = phase_ + 0.5;
  if (falling >= 1.0) falling -= 1.0;
  v -= poly_blep(falling, dt);
  phase_ += dt;
  if (phase_ >= 1.0) phase_ -= 1.0;
  return v * gain_ * amplitude_;
}

// ---- ToneScheduler -------------------------------------------------------------

ToneScheduler::ToneScheduler(int sample_rate, double amplitude, double ramp_ms, uint64_t lag_us)
    : sample_rate_(sample_rate), lag_us_(lag_us), wave_(sample_rate, amplitude, ramp_ms) {}

void ToneScheduler::push(ToneEvent event) { events_.push_back(event); }

void ToneScheduler::render(int16_t* out, std::size_t count, uint64_t now_us) {
  const double target = static_cast<double>(now_us > lag_us_ ? now_us - lag_us_ : 0);
  // Beyond this the device has stalled or raced: start again from the clock.
  const double resync_us = 200000.0;
  if (!started_) {
    cursor_us_ = target;
    started_ = true;
  } else {
    const double error = target - cursor_us_;
    if (std::fabs(error) > resync_us) {
      cursor_us_ = target;
    } else {
      cursor_us_ += error / 16.0;
    }
  }

  const double us_per_sample = 1e6 / sample_rate_;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = cursor_us_ + static_cast<double>(i) * us_per_sample;
    while (!events_.empty() && static_cast<double>(events_.front().time_us) <= t) {
      wave_.set_frequency(events_.front().frequency_hz);
      events_.pop_front();
    }
    const double v = std::clamp(wave_.next(), -1.0, 1.0);
    out[i] = static_cast<int16_t>(std::lround(v * 32767.0));
  }
  cursor_us_ += static_cast<double>(count) * us_per_sample;
}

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
  // An event placed one block plus a margin after it happened has always
  // reached the queue when its block is filled.
  static constexpr uint64_t kLagUs = static_cast<uint64_t>(kBlockSamples) * 1000000u / kSampleRate +
                                     6000u;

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
