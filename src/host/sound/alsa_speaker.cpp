#include "host/sound/alsa_speaker.hpp"

#include <alsa/asoundlib.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>
#include <vector>

#include "host/common/pacer.hpp"

namespace host {
namespace {

constexpr uint64_t kBlockUs = static_cast<uint64_t>(speaker::kBlockSamples) * 1000000u /
                              speaker::kSampleRate;
// Two blocks in the device: one playing while the next is filled.
constexpr unsigned kLatencyUs = 2 * kBlockUs;

// ALSA reports every failure of its configuration and plugins on standard
// error, often many lines for one missing device; the host says the outcome
// in one line.
void silent(const char*, int, const char*, int, const char*, ...) {}

std::string no_device(int err) {
  return std::string("no sound device (ALSA: ") + snd_strerror(err) + ")";
}

uint64_t frames_us(uint64_t frames) { return frames * 1000000u / speaker::kSampleRate; }

void sleep_us(uint64_t us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

}  // namespace

struct AlsaSpeaker::Pcm {
  snd_pcm_t* handle = nullptr;
  ~Pcm() {
    if (handle != nullptr) snd_pcm_close(handle);
  }
};

std::unique_ptr<AlsaSpeaker> AlsaSpeaker::open(std::string* error) {
  snd_lib_error_set_handler(&silent);
  auto pcm = std::make_unique<Pcm>();
  int err = snd_pcm_open(&pcm->handle, "default", SND_PCM_STREAM_PLAYBACK, 0);
  if (err < 0) {
    pcm->handle = nullptr;
    if (error) *error = no_device(err);
    return nullptr;
  }
  // ALSA converts to whatever the device plays (resampling included); a
  // file-writing PCM writes exactly this format.
  err = snd_pcm_set_params(pcm->handle, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                           speaker::kSampleRate, 1, kLatencyUs);
  snd_pcm_uframes_t buffer = 0, period = 0;
  if (err >= 0) err = snd_pcm_get_params(pcm->handle, &buffer, &period);
  if (err < 0) {
    if (error) *error = no_device(err);
    return nullptr;
  }
  std::unique_ptr<AlsaSpeaker> speaker(new AlsaSpeaker(std::move(pcm), buffer));
  // The thread starts with every asynchronous signal blocked: the program's
  // thread alone handles them.
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  speaker->thread_ = std::thread([s = speaker.get()] { s->play(); });
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return speaker;
}

AlsaSpeaker::AlsaSpeaker(std::unique_ptr<Pcm> pcm, uint64_t buffer_frames)
    : pcm_(std::move(pcm)), buffer_frames_(buffer_frames) {}

AlsaSpeaker::~AlsaSpeaker() {
  bool sounding;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sounding = last_frequency_hz_ != 0;
  }
  if (sounding) {
    // Let a sounding tone fade out rather than end in a click.
    set_tone(0);
    sleep_us(speaker::kLagUs + frames_us(buffer_frames_) + kBlockUs);
  }
  stop_ = true;
  thread_.join();
  // What was to be heard has been played by now; a device that has stopped
  // working must not hold the program's exit.
  snd_pcm_drop(pcm_->handle);
}

void AlsaSpeaker::set_tone(uint32_t frequency_hz) {
  const ToneEvent event{steady_now_us(), frequency_hz};
  std::lock_guard<std::mutex> lock(mutex_);
  scheduler_.push(event);
  last_frequency_hz_ = frequency_hz;
}

void AlsaSpeaker::play() {
  snd_pcm_t* pcm = pcm_->handle;
  const snd_pcm_uframes_t block = speaker::kBlockSamples;
  std::vector<int16_t> samples(block);
  // The wall time at which the device will have played all that was written.
  // A device that makes us wait sets it; one that takes samples faster than
  // it plays them (ALSA's null device under a file, as the tests use) is held
  // to it, so its blocks follow the clock as a sound card's do.
  uint64_t played_until_us = steady_now_us();
  while (!stop_) {
    snd_pcm_sframes_t room = snd_pcm_avail_update(pcm);
    if (room < 0) {
      if (snd_pcm_recover(pcm, static_cast<int>(room), 1) < 0) return;  // the device is gone
      continue;
    }
    if (static_cast<snd_pcm_uframes_t>(room) < block) {
      // A buffer that is no whole number of blocks may hold less than its
      // start threshold and yet have no room for another block.
      if (snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm);
      const int waited = snd_pcm_wait(pcm, 100);
      if (waited < 0 && snd_pcm_recover(pcm, waited, 1) < 0) return;
      room = snd_pcm_avail_update(pcm);
      if (room >= 0)
        played_until_us = steady_now_us() +
                          frames_us(buffer_frames_ - std::min<uint64_t>(buffer_frames_, room));
      continue;
    }
    const uint64_t now = steady_now_us();
    if (played_until_us > now + frames_us(buffer_frames_)) {
      sleep_us(played_until_us - now - frames_us(buffer_frames_));
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      scheduler_.render(samples.data(), block, steady_now_us());
    }
    snd_pcm_uframes_t done = 0;
    while (done < block && !stop_) {
      const snd_pcm_sframes_t n = snd_pcm_writei(pcm, samples.data() + done, block - done);
      if (n < 0) {
        if (n == -EAGAIN) continue;
        if (snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0) return;
        continue;
      }
      done += static_cast<snd_pcm_uframes_t>(n);
    }
    played_until_us = std::max(played_until_us, steady_now_us()) + frames_us(block);
  }
}

}  // namespace host
