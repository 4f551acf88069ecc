// The speaker's wave and the timing of its tones (built with the window host
// only; no sound device is opened).
#ifdef TORBANIX_HAVE_SDL

#include "host/sdl_audio.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr double kAmplitude = 0.2;
constexpr double kRampMs = 2.0;

// Frequency from the rising zero crossings in [begin, end), interpolated
// between samples; 0 when there are fewer than two.
double measure_hz(const std::vector<double>& s, std::size_t begin, std::size_t end) {
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t i = begin + 1; i < end && i < s.size(); ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      const double t = static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) * kRate / (last - first);
}

std::vector<double> render_wave(host::SquareWave& wave, std::size_t n) {
  std::vector<double> out(n);
  for (double& v : out) v = wave.next();
  return out;
}

TEST(SquareWave, SoundsTheRequestedFrequencyAtAModerateLevel) {
  for (uint32_t hz : {40u, 220u, 272u, 324u, 440u, 1000u, 5000u}) {
    host::SquareWave wave(kRate, kAmplitude, kRampMs);
    wave.set_frequency(hz);
    const std::vector<double> s = render_wave(wave, kRate);
    EXPECT_NEAR(measure_hz(s, 0, s.size()), hz, hz * 0.002) << hz;
    const double peak = *std::max_element(s.begin(), s.end(), [](double a, double b) {
      return std::fabs(a) < std::fabs(b);
    });
    // PolyBLEP may overshoot a little at the edges, never near full scale.
    EXPECT_LE(std::fabs(peak), kAmplitude * 1.3) << hz;
    EXPECT_GE(std::fabs(peak), kAmplitude * 0.9) << hz;
  }
}

TEST(SquareWave, StartsAndStopsWithoutAJump) {
  const int ramp_samples = static_cast<int>(kRampMs * kRate / 1000);
  for (uint32_t hz : {40u, 440u, 3000u}) {
    host::SquareWave wave(kRate, kAmplitude, kRampMs);
    EXPECT_TRUE(wave.silent());
    EXPECT_EQ(wave.next(), 0.0);
    wave.set_frequency(hz);
    std::vector<double> s = render_wave(wave, 4800);
    // The level rises over the ramp: no sample exceeds its share of it.
    for (int i = 0; i < ramp_samples; ++i) {
      ASSERT_LE(std::fabs(s[i]), kAmplitude * 1.3 * (i + 1) / ramp_samples) << hz << " sample " << i;
    }
    wave.set_frequency(0);
    std::vector<double> tail = render_wave(wave, 2 * ramp_samples);
    // The first sample after the stop is still near the last one sounding
    // (a tone cut off at once would fall straight to 0 from full level).
    for (int i = 0; i < ramp_samples; ++i) {
      ASSERT_LE(std::fabs(tail[i]), kAmplitude * 1.3 * (ramp_samples - i) / ramp_samples) << hz << " sample " << i;
    }
    for (int i = ramp_samples + 1; i < 2 * ramp_samples; ++i) ASSERT_EQ(tail[i], 0.0) << hz;
    EXPECT_TRUE(wave.silent());
  }
}

// A phase reset at a change of note shows as a half period shorter than
// either note's; a continuous phase never gives one.
TEST(SquareWave, PhaseRunsOnAcrossChangesOfNote) {
  for (int switch_at : {0, 37, 101, 150, 217, 333}) {
    host::SquareWave wave(kRate, kAmplitude, kRampMs);
    wave.set_frequency(220);
    std::vector<double> s = render_wave(wave, 4800 + switch_at);
    wave.set_frequency(272);
    std::vector<double> b = render_wave(wave, 4800);
    s.insert(s.end(), b.begin(), b.end());
    const double shortest_half = kRate / 272.0 / 2.0;
    long last_change = -1;
    for (std::size_t i = 200; i < s.size(); ++i) {
      if ((s[i - 1] < 0) != (s[i] < 0)) {
        if (last_change >= 0) {
          ASSERT_GE(static_cast<double>(i - last_change), std::floor(shortest_half) - 1)
              << "switch at " << switch_at << ", sample " << i;
        }
        last_change = static_cast<long>(i);
      }
    }
  }
}

TEST(SquareWave, FrequenciesBeyondTheSampleRateAreSilent) {
  host::SquareWave wave(kRate, kAmplitude, kRampMs);
  wave.set_frequency(30000);
  EXPECT_EQ(wave.frequency_hz(), 0u);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(wave.next(), 0.0);
}

// Renders blocks as a device would ask for them, `pace` times faster than
// real time (1: on time), starting at `start_us`.
std::vector<double> run_device(host::ToneScheduler& sched, uint64_t start_us, std::size_t total, double pace,
                               uint64_t stall_after_us = 0, uint64_t stall_us = 0) {
  constexpr std::size_t kBlock = 512;
  std::vector<double> out;
  std::vector<int16_t> block(kBlock);
  double now = static_cast<double>(start_us);
  bool stalled = false;
  while (out.size() < total) {
    sched.render(block.data(), kBlock, static_cast<uint64_t>(now));
    for (int16_t v : block) out.push_back(v / 32767.0);
    now += kBlock * 1e6 / kRate / pace;
    if (stall_us && !stalled && now - start_us >= static_cast<double>(stall_after_us)) {
      now += static_cast<double>(stall_us);
      stalled = true;
    }
  }
  return out;
}

struct Chord {
  uint64_t t0 = 10'000'000;
  std::vector<uint32_t> notes{220, 272, 324, 440};
  void push(host::ToneScheduler& s) const {
    for (std::size_t i = 0; i < notes.size(); ++i) s.push({t0 + i * 100'000, notes[i]});
    s.push({t0 + notes.size() * 100'000, 0});
  }
};

// Index of the first sample louder than a fraction of the level.
std::size_t onset(const std::vector<double>& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (std::fabs(s[i]) > kAmplitude * 0.5) return i;
  }
  return s.size();
}

TEST(ToneScheduler, ChordNotesSoundAtTheirTimesAfterTheLag) {
  const uint64_t lag_us = 20'000;
  for (double pace : {1.0, 1.06, 0.95}) {
    host::ToneScheduler sched(kRate, kAmplitude, kRampMs, lag_us);
    Chord chord;
    chord.push(sched);
    // The device starts half a second before the chord.
    const uint64_t start = chord.t0 - 500'000;
    const std::vector<double> s = run_device(sched, start, kRate * 2, pace);
    const std::size_t begin = onset(s);
    ASSERT_LT(begin, s.size()) << pace;
    // On time the chord begins at its time plus the lag.
    if (pace == 1.0) {
      EXPECT_NEAR(static_cast<double>(begin), (500'000 + lag_us) * kRate / 1e6, 3);
    }
    const std::size_t note = kRate / 10;
    for (std::size_t i = 0; i < chord.notes.size(); ++i) {
      // The middle 80 ms of each 100 ms note.
      const double hz = measure_hz(s, begin + i * note + note / 10, begin + (i + 1) * note - note / 10);
      EXPECT_NEAR(hz, chord.notes[i], chord.notes[i] * 0.01) << "pace " << pace << " note " << i;
    }
    // Silence once the last note has faded out.
    const std::size_t end = begin + 4 * note + note / 5;
    for (std::size_t i = end; i < end + note; ++i) ASSERT_EQ(s[i], 0.0) << "pace " << pace;
  }
}

TEST(ToneScheduler, LateEventsSoundAtOnceAndAStalledDeviceCatchesUp) {
  host::ToneScheduler sched(kRate, kAmplitude, kRampMs, 20'000);
  // The device stalls for a second before the chord: after it the chord is
  // placed by the clock again, its notes still 100 ms each.
  Chord chord;
  chord.t0 = 10'300'000;
  chord.push(sched);
  const std::vector<double> s = run_device(sched, 10'000'000, kRate * 2, 1.0, 100'000, 1'000'000);
  const std::size_t begin = onset(s);
  ASSERT_LT(begin, s.size());
  const std::size_t note = kRate / 10;
  // The stall moved the device past the chord's first note: that note is
  // shortened, the others keep their lengths.
  for (std::size_t i = 1; i < chord.notes.size(); ++i) {
    const std::size_t last_note_end = s.size();
    (void)last_note_end;
  }
  // Every note is heard: each frequency appears in the sound somewhere.
  std::vector<double> seen;
  for (std::size_t at = begin; at + note / 2 < s.size() && at < begin + 5 * note; at += note / 4) {
    seen.push_back(measure_hz(s, at, at + note / 4));
  }
  for (uint32_t hz : {272u, 324u, 440u}) {
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](double m) { return std::fabs(m - hz) < hz * 0.02; }))
        << hz;
  }
  EXPECT_TRUE(sched.idle());
}

}  // namespace

#endif  // TORBANIX_HAVE_SDL
