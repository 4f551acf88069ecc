/*
 * Turns the --speed text into a rate and the rate into waits between key polls. A rate of 0 gives
 * an interval of 0, which switches the pacing off. PollPacer only works out the wait; the caller
 * has to spend it.
 */
#include "host/common/speed.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace host {

namespace {

// How fast the full-screen picture of the default view grew on machines of
// the time, near enough: about two minutes, half a minute and eight seconds.
constexpr SpeedPreset kPresets[] = {
    {"386", 4.0},
    {"486", 16.0},
    {"pentium", 60.0},
};

constexpr int kMaxRowsPerSecond = 100000;

}  // namespace

const SpeedPreset* speed_presets(std::size_t* count) {
  *count = std::size(kPresets);
  return kPresets;
}

std::string speed_preset_names() {
  std::string names;
  for (const SpeedPreset& p : kPresets) names += (names.empty() ? "" : ", ") + std::string(p.name);
  return names;
}

bool parse_speed(const std::string& text, double* rows_per_second) {
  if (text == "max") {
    *rows_per_second = 0;
    return true;
  }
  for (const SpeedPreset& p : kPresets) {
    if (text == p.name) {
      *rows_per_second = p.rows_per_second;
      return true;
    }
  }
  int n = 0;
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, n);
  // from_chars stops at the first character that is no digit, so "60x" fails on the end test. The
  // length bound also refuses "0000060", although its value is in range.
  if (text.empty() || text.size() > 6 || ec != std::errc() || stop != end || n < 1 ||
      n > kMaxRowsPerSecond)
    return false;
  *rows_per_second = n;
  return true;
}

PollPacer::PollPacer(double per_second) : interval_us_(per_second > 0 ? 1e6 / per_second : 0) {}

uint64_t PollPacer::delay_us(uint64_t now_us) {
  if (interval_us_ <= 0) return 0;
  const double now = static_cast<double>(now_us);
  // At 4 rows a second the interval is 250000 us: a first poll at 1000000 returns 0, and one at
  // 1010000 waits 240000.
  if (!started_ || now > next_due_us_ + std::max(interval_us_, kRestartLagUs)) {
    started_ = true;
    next_due_us_ = now + interval_us_;
    return 0;
  }
  const double due = next_due_us_;
  next_due_us_ += interval_us_;
  return due > now ? static_cast<uint64_t>(due - now) : 0;
}

}  // namespace host
