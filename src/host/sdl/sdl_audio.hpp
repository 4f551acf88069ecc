// The PC speaker through the sound card for the window host: the speaker's
// wave (host/common/tone_scheduler.hpp) played by SDL's audio.
//
// This header does not include SDL.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/common/tone_scheduler.hpp"

namespace host {

// The sound device playing a ToneScheduler (48000 Hz, signed 16-bit mono,
// blocks of 512 samples, about 20 ms from a call to the sound).
class SpeakerAudio {
 public:
  static constexpr int kSampleRate = speaker::kSampleRate;
  static constexpr int kBlockSamples = speaker::kBlockSamples;
  static constexpr double kAmplitude = speaker::kAmplitude;
  static constexpr double kRampMs = speaker::kRampMs;

  // Opens the default sound device. Returns null with a one-line `*error`
  // when there is none; the caller then runs silently (and says so).
  static std::unique_ptr<SpeakerAudio> open(std::string* error);
  ~SpeakerAudio();
  SpeakerAudio(const SpeakerAudio&) = delete;
  SpeakerAudio& operator=(const SpeakerAudio&) = delete;

  void set_tone(uint32_t frequency_hz);  // from now on; 0 = silence

  struct Device;

 private:
  explicit SpeakerAudio(std::unique_ptr<Device> device);
  std::unique_ptr<Device> device_;
};

}  // namespace host
