#include "host/common/speed.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace host {

namespace {

// How fast the full-screen picture of the default view grew on machines of
// the time, near enough: about two minutes, half a minute and eight seconds
// (the intro picture about 13, 3 and 1 s, the loading box 4, 1 and 0.3 s).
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

bool parse_speed(const std::string& text, double* iterations_per_second) {
  if (text == "max") {
    *iterations_per_second = 0;
    return true;
  }
  for (const SpeedPreset& p : kPresets) {
    if (text == p.name) {
      *iterations_per_second = p.rows_per_second * kFullRowWork;
      return true;
    }
  }
  int n = 0;
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, n);
  if (text.empty() || text.size() > 6 || ec != std::errc() || stop != end || n < 1 ||
      n > kMaxRowsPerSecond)
    return false;
  *iterations_per_second = n * kFullRowWork;
  return true;
}

WorkPacer::WorkPacer(double per_second) : us_per_unit_(per_second > 0 ? 1e6 / per_second : 0) {}

uint64_t WorkPacer::delay_us(uint64_t now_us, uint64_t work) {
  if (us_per_unit_ <= 0 || work == 0) return 0;
  const double now = static_cast<double>(now_us);
  const double spend = static_cast<double>(work) * us_per_unit_;
  if (!started_ || now > last_due_us_ + std::max(spend, kRestartLagUs)) {
    started_ = true;
    last_due_us_ = now;
  }
  last_due_us_ += spend;
  return last_due_us_ > now ? static_cast<uint64_t>(last_due_us_ - now) : 0;
}

}  // namespace host
