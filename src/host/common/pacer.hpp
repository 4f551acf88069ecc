// The real-time pacing that the window and the terminal host share: how often
// input is taken while the program polls, how often the screen is presented,
// how a wait is cut into slices of waiting for input, and when a screen that
// stands still (the program waits) is drawn again (the blink turned, the
// window changed).
//
// The host supplies the two things that differ: taking its input (window
// events, terminal bytes) and showing the screen.
#pragma once

#include <cstdint>

#include "host/common/speed.hpp"

namespace pc {
class Machine;
}

namespace host {

// Microseconds of the steady clock: the pacer's time base and the sound's.
uint64_t steady_now_us();

// What a real-time host does for the pacer.
class PacedScreen {
 public:
  virtual ~PacedScreen() = default;
  // Takes the input that arrived, waiting up to `timeout_ms` for it (0: do
  // not wait; -1: until something happens). Returns true when the screen must
  // be drawn again although the machine did not change it (window resized).
  virtual bool take_input(pc::Machine& machine, int timeout_ms) = 0;
  // Shows the machine's screen now, text blinking in the phase `blink_visible`.
  virtual void show(pc::Machine& machine, bool blink_visible) = 0;
};

struct PacerTiming {
  // Input is taken at most this often while the program polls.
  uint64_t input_interval_us = 2000;
  // The screen is presented at most this often while the program runs.
  uint64_t present_interval_us = 1'000'000 / 60;
  // The longest single wait for input while the program waits, so that what
  // the host checks between waits is seen this often (-1: no bound).
  int idle_slice_ms = 10;
};

class RealTimePacer {
 public:
  RealTimePacer(PacedScreen& screen, PacerTiming timing) : screen_(screen), timing_(timing) {}

  void set_present_interval_us(uint64_t us) { timing_.present_interval_us = us; }
  // --speed: the program's work (a picture's rows, Machine::take_work) at
  // this many pixel iterations a second, the time spent waiting at the key
  // test after each row (0: as fast as it comes).
  void pace_work(double per_second) { work_ = WorkPacer(per_second); }

  // The three ways the machine pumps a host (pc::Host).
  void poll(pc::Machine& machine, bool from_key_poll = false);
  void wait_for_key(pc::Machine& machine);
  void wait(pc::Machine& machine, uint32_t ms);

  // Shows the screen now and notes when and with which blink phase.
  void present(pc::Machine& machine);
  // The screen is to be drawn at the next chance (a new mode, a window that
  // changed outside take_input).
  void redraw_soon();

 private:
  void wait_until(pc::Machine& machine, uint64_t deadline_us);
  bool needs_present_while_waiting(const pc::Machine& machine) const;
  void take_input(pc::Machine& machine, int timeout_ms);
  // The idle slice, cut short where a text screen's blink turns.
  int idle_timeout_ms(const pc::Machine& machine) const;

  PacedScreen& screen_;
  PacerTiming timing_;
  WorkPacer work_;
  uint64_t last_present_us_ = 0;
  uint64_t last_input_us_ = 0;
  bool redraw_ = true;       // the screen needs drawing even if the machine did not change it
  bool program_ran_ = true;  // the program may have drawn since the last present
  bool shown_blink_ = true;
};

}  // namespace host
