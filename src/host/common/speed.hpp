// --speed: the pace of a machine of the time, for the hosts that run on real
// time (the window and the terminal). A picture tests the keyboard after
// every row, so pacing those tests paces its growth; what the program draws,
// how often it polls and what it reads of the clock stay as they are. The
// headless host ignores it: its time is virtual.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// "max" (0: as fast as possible), a preset's name, or rows a second
// (a number from 1 to 100000). False for anything else.
bool parse_speed(const std::string& text, double* rows_per_second);

// The presets' names, for messages and the help: "386, 486, pentium".
std::string speed_preset_names();

// The presets as rows a second of the 640x480 picture, in the order of
// speed_preset_names().
struct SpeedPreset {
  const char* name;
  double rows_per_second;
};
const SpeedPreset* speed_presets(std::size_t* count);

// Spreads the program's key polls out to at most `per_second`, on a
// schedule: each poll is due one interval after the one before was due, so
// the rate holds on average however each wait is rounded or a slow row (a
// present that took long) held a poll up: the polls after it come without a
// wait until the schedule is met again. A poll more than kRestartLagUs late
// (the program waited for a key) starts the schedule afresh instead.
class PollPacer {
 public:
  explicit PollPacer(double per_second = 0);
  bool active() const { return interval_us_ > 0; }
  // How long the host is to spend (pumping its events) before the poll at
  // `now_us` returns: 0 when it is due already.
  uint64_t delay_us(uint64_t now_us);

  static constexpr double kRestartLagUs = 250'000;

 private:
  double interval_us_ = 0;
  double next_due_us_ = 0;
  bool started_ = false;
};

}  // namespace host
