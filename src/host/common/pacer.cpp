#include "host/common/pacer.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "host/common/frame.hpp"
#include "pc/machine.hpp"

namespace host {

uint64_t steady_now_us() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void RealTimePacer::poll(pc::Machine& machine, bool from_key_poll) {
  program_ran_ = true;
  if (from_key_poll && work_.active()) {
    // At a period machine's speed each row of a picture takes its time, the
    // host alive meanwhile.
    const uint64_t now = steady_now_us();
    if (const uint64_t delay = work_.delay_us(now, machine.take_work()); delay > 0) {
      wait_until(machine, now + delay);
      return;
    }
  }
  if (steady_now_us() - last_input_us_ >= timing_.input_interval_us) take_input(machine, 0);
  if (redraw_ || steady_now_us() - last_present_us_ >= timing_.present_interval_us)
    present(machine);
}

void RealTimePacer::wait_for_key(pc::Machine& machine) {
  // The person is to answer what is on the screen: show it now.
  present(machine);
  while (machine.keyboard().empty()) {
    take_input(machine, idle_timeout_ms(machine));
    if (needs_present_while_waiting(machine)) present(machine);
  }
}

void RealTimePacer::wait(pc::Machine& machine, uint32_t ms) {
  program_ran_ = true;
  wait_until(machine, steady_now_us() + static_cast<uint64_t>(ms) * 1000);
}

void RealTimePacer::wait_until(pc::Machine& machine, uint64_t deadline) {
  for (;;) {
    if (needs_present_while_waiting(machine)) present(machine);
    const uint64_t now = steady_now_us();
    if (now >= deadline) break;
    const uint64_t remaining_us = deadline - now;
    if (remaining_us > 2000) {
      // Waiting for input ends within a millisecond of the time asked for.
      uint64_t until_due = UINT64_MAX;
      if (program_ran_) {
        const uint64_t since_us = now - last_present_us_;
        until_due =
            since_us >= timing_.present_interval_us ? 0 : timing_.present_interval_us - since_us;
      } else if (const int idle_ms = idle_timeout_ms(machine); idle_ms >= 0) {
        until_due = static_cast<uint64_t>(idle_ms) * 1000;
      }
      const uint64_t slice_us = std::min(remaining_us - 1000, until_due);
      take_input(machine, static_cast<int>(std::max<uint64_t>(slice_us / 1000, 1)));
    } else {
      take_input(machine, 0);
      std::this_thread::sleep_for(std::chrono::microseconds(remaining_us));
    }
  }
}

void RealTimePacer::present(pc::Machine& machine) {
  const bool blink = blink_visible_at(machine.clock().now_us());
  screen_.show(machine, blink);
  shown_blink_ = blink;
  program_ran_ = false;
  redraw_ = false;
  // Counted from the end: a present that waited for the display's refresh
  // ends on it.
  last_present_us_ = steady_now_us();
}

void RealTimePacer::redraw_soon() {
  redraw_ = true;
  last_present_us_ = 0;
}

// While the program waits (for a key or for time) its screen stays as it is
// but for blinking, so it is drawn again only when the blink phase turns or
// the host's own view of it changed.
bool RealTimePacer::needs_present_while_waiting(const pc::Machine& machine) const {
  if (redraw_) return true;
  if (program_ran_) return steady_now_us() - last_present_us_ >= timing_.present_interval_us;
  return machine.video_kind() == pc::VideoKind::Text &&
         blink_visible_at(machine.clock().now_us()) != shown_blink_;
}

void RealTimePacer::take_input(pc::Machine& machine, int timeout_ms) {
  last_input_us_ = steady_now_us();
  if (screen_.take_input(machine, timeout_ms)) redraw_ = true;
}

int RealTimePacer::idle_timeout_ms(const pc::Machine& machine) const {
  int timeout = timing_.idle_slice_ms;
  if (machine.video_kind() == pc::VideoKind::Text) {
    const uint64_t now = machine.clock().now_us();
    const uint64_t to_blink_ms = (next_blink_change_us(now) - now + 999) / 1000;
    const int blink_ms = static_cast<int>(std::clamp<uint64_t>(to_blink_ms, 1, 1000));
    timeout = timeout < 0 ? blink_ms : std::min(timeout, blink_ms);
  }
  return timeout;
}

}  // namespace host
