// The PC speaker's sound, independent of any sound device: a square wave at
// the frequency the machine asks for, switched at the moments it asks. The
// window host's sound (SDL) and the terminal host's sound module (ALSA) both
// play it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace host {

// A change of the speaker: from `time_us` on (steady clock, microseconds),
// sound `frequency_hz` (0 = silence).
struct ToneEvent {
  uint64_t time_us = 0;
  uint32_t frequency_hz = 0;
};

// The speaker's wave, one sample at a time. The phase runs on across changes
// of frequency and the square's edges are band-limited (PolyBLEP), so a chord
// has no clicks between its notes; a tone that starts from silence or stops
// fades in or out over `ramp_ms`, so it has none at its ends either.
class SquareWave {
 public:
  SquareWave(int sample_rate, double amplitude, double ramp_ms);

  // Takes effect at the next sample; 0, or a frequency too high for the
  // sample rate, silences.
  void set_frequency(uint32_t frequency_hz);
  uint32_t frequency_hz() const { return frequency_hz_; }
  double next();  // within [-amplitude, amplitude]
  bool silent() const { return frequency_hz_ == 0 && gain_ == 0.0; }

 private:
  int sample_rate_;
  double amplitude_;
  double ramp_step_;           // gain change per sample
  uint32_t frequency_hz_ = 0;  // what the speaker was told
  double phase_ = 0.0;         // 0..1, one period
  double phase_step_ = 0.0;    // of the tone sounding or fading out
  double gain_ = 0.0;          // 0..1
};

// Turns timed tone events into blocks of samples. Each block asked for at
// wall time `now_us` covers the span that began `lag_us` earlier, so an event
// sounds `lag_us` after it happened, at the right sample, and two events
// 100 ms apart sound 100 ms apart. The span follows the wall clock: small
// differences between the device's pace and the clock are taken up gently,
// a large one (the device stalled) at once.
class ToneScheduler {
 public:
  ToneScheduler(int sample_rate, double amplitude, double ramp_ms, uint64_t lag_us);

  void push(ToneEvent event);  // in time order
  void render(int16_t* out, std::size_t count, uint64_t now_us);
  bool idle() const { return events_.empty() && wave_.silent(); }

 private:
  int sample_rate_;
  uint64_t lag_us_;
  SquareWave wave_;
  std::deque<ToneEvent> events_;
  bool started_ = false;
  double cursor_us_ = 0.0;  // wall time of the next sample
};

}  // namespace host

namespace host::speaker {

// How every host plays the speaker through a sound card: 48000 Hz, signed
// 16-bit mono, blocks of 512 samples, a moderate volume, 2 ms fades.
constexpr int kSampleRate = 48000;
constexpr int kBlockSamples = 512;
constexpr double kAmplitude = 0.2;  // of full scale
constexpr double kRampMs = 2.0;
// The scheduler's lag: an event placed one block plus a margin after it
// happened has always reached the scheduler when its block is filled.
constexpr uint64_t kLagUs = static_cast<uint64_t>(kBlockSamples) * 1000000u / kSampleRate + 6000u;

}  // namespace host::speaker
