// --speed: the pace of a machine of the time, for the hosts that run on real
// time (the window and the terminal). The pace is the work a period machine
// did: the pixel iterations of every row of a picture (its pixels times the
// iteration limit), so an 80-pixel thumbnail row or a 64-iteration one takes
// its share of the time a full row takes, not the same. The host spends that
// time at the key test after the row; what the program draws, how often it
// polls and what it reads of the clock stay as they are. The headless host
// ignores it: its time is virtual.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// The work of a row of the full-screen picture at the start-up parameters
// (640 pixels, 256 iterations): --speed=N is N such rows a second.
inline constexpr double kFullRowWork = 640.0 * 256.0;

// "max" (0: as fast as possible), a preset's name, or rows a second of the
// start-up picture (a number from 1 to 100000), as pixel iterations a
// second. False for anything else.
bool parse_speed(const std::string& text, double* iterations_per_second);

// The presets' names, for messages and the help: "386, 486, pentium".
std::string speed_preset_names();

// The presets as rows a second of the start-up picture, in the order of
// speed_preset_names().
struct SpeedPreset {
  const char* name;
  double rows_per_second;
};
const SpeedPreset* speed_presets(std::size_t* count);

// The window's pace when no --speed is given: a period machine's, so a
// picture is seen growing (--speed=max is as fast as this machine can).
inline constexpr const char* kWindowDefaultSpeed = "pentium";

// Spreads the program's work out to `per_second` pixel iterations, on a
// schedule: the key test after a row is due the row's work after the one
// before was due, so the rate holds on average however each wait is rounded
// or a slow row (a present that took long) held a test up: the tests after
// it come without a wait until the schedule is met again. A test more than
// kRestartLagUs late (the program waited for a key) starts the schedule
// afresh instead. Key tests with no work behind them (the farewell's) never
// wait.
class WorkPacer {
 public:
  explicit WorkPacer(double per_second = 0);
  bool active() const { return us_per_unit_ > 0; }
  // How long the host is to spend (pumping its events) before the key test
  // at `now_us`, `work` pixel iterations after the one before: 0 when it is
  // due already.
  uint64_t delay_us(uint64_t now_us, uint64_t work);

  static constexpr double kRestartLagUs = 250'000;

 private:
  double us_per_unit_ = 0;
  double last_due_us_ = 0;
  bool started_ = false;
};

}  // namespace host
