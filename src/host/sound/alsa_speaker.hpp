// The PC speaker through the sound card by ALSA: the speaker's wave
// (host/common/tone_scheduler.hpp) written to the default PCM by a thread of
// its own. The terminal host's sound module; it needs no window library.
//
// This header does not include ALSA.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host/common/sound_module.hpp"
#include "host/common/tone_scheduler.hpp"

namespace host {

class AlsaSpeaker final : public SpeakerSound {
 public:
  // Opens the default PCM. Returns null with a one-line `*error` ("no sound
  // device (...)") when there is none. The thread that plays takes no
  // asynchronous signal.
  static std::unique_ptr<AlsaSpeaker> open(std::string* error);
  ~AlsaSpeaker() override;
  AlsaSpeaker(const AlsaSpeaker&) = delete;
  AlsaSpeaker& operator=(const AlsaSpeaker&) = delete;

  void set_tone(uint32_t frequency_hz) override;

  struct Pcm;  // ALSA's handle, kept out of this header

 private:
  AlsaSpeaker(std::unique_ptr<Pcm> pcm, uint64_t buffer_frames);
  void play();  // the thread: blocks of samples while the device has room

  std::unique_ptr<Pcm> pcm_;
  uint64_t buffer_frames_;
  std::mutex mutex_;  // the scheduler and the last tone
  ToneScheduler scheduler_{speaker::kSampleRate, speaker::kAmplitude, speaker::kRampMs,
                           speaker::kLagUs};
  uint32_t last_frequency_hz_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace host
