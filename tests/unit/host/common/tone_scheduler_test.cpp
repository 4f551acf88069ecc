// The speaker's wave and the timing of its tones (no sound device is opened).
#include "host/common/tone_scheduler.hpp"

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
    const double peak = *std::max_element(
        s.begin(), s.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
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
      ASSERT_LE(std::fabs(s[i]), kAmplitude * 1.3 * (i + 1) / ramp_samples)
          << hz << " sample " << i;
    }
    wave.set_frequency(0);
    std::vector<double> tail = render_wave(wave, 2 * ramp_samples);
    // The first sample after the stop is still near the last one sounding
    // (a tone cut off at once would fall straight to 0 from full level).
    for (int i = 0; i < ramp_samples; ++i) {
      ASSERT_LE(std::fabs(tail[i]), kAmplitude * 1.3 * (ramp_samples - i) / ramp_samples)
          << hz << " sample " << i;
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
// real time (1: on time), starting at `start_us`. After `stall_after_us` the
// device stops asking for `stall_us`, as a stalled sound server would.
std::vector<double> run_device(host::ToneScheduler& sched, uint64_t start_us, std::size_t total,
                               double pace, uint64_t stall_after_us = 0, uint64_t stall_us = 0) {
  constexpr std::size_t kBlock = 512;
  std::vector<double> out;
  std::vector<int16_t> block(kBlock);
  double now = static_cast<double>(start_us);
  bool stalled = false;
  while (out.size() < total) {
    sched.render(block.data(), kBlock, static_cast<uint64_t>(now));
    for (int16_t v : block) out.push_back(v / 32767.0);
    now += kBlock * 1e6 / kRate / pace;
    if (stall_us && !stalled &&
        now - static_cast<double>(start_us) >= static_cast<double>(stall_after_us)) {
      now += static_cast<double>(stall_us);
      stalled = true;
    }
  }
  return out;
}

// The end-of-picture chord as the program plays it: four notes of 100 ms,
// then silence.
struct Chord {
  uint64_t t0 = 10'000'000;
  std::vector<uint32_t> notes{220, 272, 324, 440};
  void push(host::ToneScheduler& s) const {
    for (std::size_t i = 0; i < notes.size(); ++i) s.push({t0 + i * 100'000, notes[i]});
    s.push({t0 + notes.size() * 100'000, 0});
  }
};

// Index of the first sample at or after `from` louder than half the level.
std::size_t onset(const std::vector<double>& s, std::size_t from = 0) {
  for (std::size_t i = from; i < s.size(); ++i) {
    if (std::fabs(s[i]) > kAmplitude * 0.5) return i;
  }
  return s.size();
}

// Index of the last sample louder than half the level, plus one.
std::size_t offset(const std::vector<double>& s) {
  for (std::size_t i = s.size(); i > 0; --i) {
    if (std::fabs(s[i - 1]) > kAmplitude * 0.5) return i;
  }
  return 0;
}

TEST(ToneScheduler, ChordNotesSoundAtTheirTimesAfterTheLag) {
  const uint64_t lag_us = 20'000;
  const double ramp_samples = kRampMs * kRate / 1000;
  // A device that asks for blocks a little faster or slower than the clock
  // (a file-writing driver does) stretches the notes by its pace: the sound
  // follows the clock the events were timed by.
  for (double pace : {1.0, 1.06, 0.95}) {
    SCOPED_TRACE(testing::Message() << "pace " << pace);
    host::ToneScheduler sched(kRate, kAmplitude, kRampMs, lag_us);
    Chord chord;
    chord.push(sched);
    // The device starts half a second before the chord.
    const uint64_t start = chord.t0 - 500'000;
    const std::vector<double> s = run_device(sched, start, kRate * 2, pace);
    const std::size_t begin = onset(s);
    const std::size_t end = offset(s);
    ASSERT_LT(begin, end);
    if (pace == 1.0) {
      // On time the chord begins at its time plus the lag (half-way up the
      // ramp is where the level crosses one half).
      EXPECT_NEAR(static_cast<double>(begin), (500'000 + lag_us) * kRate / 1e6 + ramp_samples / 2,
                  3);
    }
    const double note = static_cast<double>(end - begin) / chord.notes.size();
    EXPECT_NEAR(note, kRate / 10.0 * pace, kRate / 10.0 * 0.01);
    for (std::size_t i = 0; i < chord.notes.size(); ++i) {
      // The middle 80 % of each note.
      const auto from = static_cast<std::size_t>(static_cast<double>(begin) + (i + 0.1) * note);
      const auto to = static_cast<std::size_t>(static_cast<double>(begin) + (i + 0.9) * note);
      EXPECT_NEAR(measure_hz(s, from, to), chord.notes[i], chord.notes[i] * 0.01) << "note " << i;
    }
    // Silence once the last note has faded out.
    for (std::size_t i = end + static_cast<std::size_t>(ramp_samples); i < s.size(); ++i) {
      ASSERT_EQ(s[i], 0.0) << i;
    }
    EXPECT_TRUE(sched.idle());
  }
}

TEST(ToneScheduler, NoteChangesAreSampleExactAndKeepThePhase) {
  // Two notes back to back: the change falls on the sample of its time and
  // no period near it is cut short.
  host::ToneScheduler sched(kRate, kAmplitude, kRampMs, 0);
  sched.push({1'000'000, 220});
  sched.push({1'100'000, 440});
  sched.push({1'200'000, 0});
  const std::vector<double> s = run_device(sched, 1'000'000, kRate / 2, 1.0);
  const std::size_t change = kRate / 10;  // 100 ms after the first note
  EXPECT_NEAR(measure_hz(s, change - 2000, change), 220, 2);
  EXPECT_NEAR(measure_hz(s, change, change + 2000), 440, 4);
  long last_sign_change = -1;
  for (std::size_t i = change - 1000; i < change + 1000; ++i) {
    if ((s[i - 1] < 0) != (s[i] < 0)) {
      if (last_sign_change >= 0) {
        ASSERT_GE(static_cast<long>(i) - last_sign_change, 50) << i;
      }
      last_sign_change = static_cast<long>(i);
    }
  }
}

TEST(ToneScheduler, AStalledDeviceFollowsTheClockAgain) {
  host::ToneScheduler sched(kRate, kAmplitude, kRampMs, 20'000);
  // The error beep starts while the device is stalled and still sounds when
  // it comes back; a chord follows well after.
  sched.push({10'200'000, 40});
  sched.push({10'700'000, 0});
  Chord chord;
  chord.t0 = 11'500'000;
  chord.push(sched);
  const uint64_t start = 10'000'000;
  const std::vector<double> s = run_device(sched, start, kRate * 3, 1.0, 100'000, 500'000);
  // The device's first ~100 ms were silent; then it stalled until ~10.6 s:
  // the rest of the beep is heard at once, as 40 Hz.
  const std::size_t beep = onset(s);
  ASSERT_LT(beep, s.size());
  EXPECT_LT(beep, static_cast<std::size_t>(kRate / 5));
  EXPECT_NEAR(measure_hz(s, beep, beep + kRate / 20), 40, 1);
  // The chord after it is placed by the clock: the device came back after
  // ten blocks and half a second, at which wall time less the lag its sound
  // resumed, so the chord begins as long after the beep as the clock says.
  const double block_us = 512 * 1e6 / kRate;
  const double resumed_us = static_cast<double>(start) + 10 * block_us + 500'000 - 20'000;
  const std::size_t chord_begin = onset(s, beep + kRate / 5);
  ASSERT_LT(chord_begin, s.size());
  EXPECT_NEAR(static_cast<double>(chord_begin - beep),
              (static_cast<double>(chord.t0) - resumed_us) * kRate / 1e6, kRate * 0.002);
  const double note = kRate / 10.0;
  for (std::size_t i = 0; i < chord.notes.size(); ++i) {
    const auto from = static_cast<std::size_t>(static_cast<double>(chord_begin) + (i + 0.1) * note);
    const auto to = static_cast<std::size_t>(static_cast<double>(chord_begin) + (i + 0.9) * note);
    EXPECT_NEAR(measure_hz(s, from, to), chord.notes[i], chord.notes[i] * 0.01) << "note " << i;
  }
  EXPECT_TRUE(sched.idle());
}

}  // namespace
