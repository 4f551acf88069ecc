#include "host/common/tone_scheduler.hpp"

#include <algorithm>
#include <cmath>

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

}  // namespace host
