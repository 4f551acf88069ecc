/*
 * Plays a key script into a machine on virtual time and ends runs that would otherwise go nowhere.
 * Polls and waits move the counters or the clock and then try the next key; it goes in only when
 * the codes of the key before have all been read, and that last read restarts the timing for its
 * successor. A bound that is passed ends the run by throwing pc::ProgramExit. Recording is
 * optional, so each use of the recorder tests for null first.
 */
#include "host/headless/headless_host.hpp"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "pc/machine.hpp"
#include "sys/exit_status.hpp"
#include "sys/file_writer.hpp"

namespace host {

namespace {

// Upper case without a prefix: 0x1A gives "1A". Eight digits and the terminator fit the buffer.
std::string hex(uint32_t v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%X", v);
  return buffer;
}

}  // namespace

HeadlessHost::HeadlessHost(std::vector<ScriptKey> keys, std::unique_ptr<Recorder> recorder,
                           HeadlessLimits limits)
    : keys_(std::move(keys)), recorder_(std::move(recorder)), limits_(limits) {}

void HeadlessHost::on_attach(pc::Machine& machine) {
  last_read_us_ = machine.clock().now_us();
  idle_since_us_ = last_read_us_;
  press_due(machine);
}

void HeadlessHost::press_next(pc::Machine& machine) {
  // The caller must have checked that a key is left and that no codes are unread: the index is not
  // tested here, and unread_codes_ is overwritten, not added to.
  const ScriptKey& key = keys_[next_++];
  for (uint8_t code : key.codes) machine.keyboard().push(code);
  unread_codes_ = key.codes.size();
}

void HeadlessHost::press_due(pc::Machine& machine) {
  if (unread_codes_ > 0 || script_used_up()) return;
  const ScriptKey& key = keys_[next_];
  bool due = false;
  switch (key.trigger) {
    case ScriptKey::Trigger::AfterRead: due = true; break;
    case ScriptKey::Trigger::Wait:
      // Widened before multiplying, since 32 bits would wrap above 4294967 ms. With the last read
      // at 2000000 us, a wait of 500 ms is due from 2500000 us on.
      due = machine.clock().now_us() >= last_read_us_ + uint64_t{key.wait_ms} * 1000;
      break;
    case ScriptKey::Trigger::Poll: due = polls_since_read_ >= key.polls; break;
  }
  if (due) press_next(machine);
}

void HeadlessHost::check_limits(pc::Machine& machine) {
  const uint64_t now = machine.clock().now_us();
  // A run exactly at the bound goes on: with 5 ms it ends at the first check after 5000 us.
  if (limits_.max_virtual_ms != 0 && now > limits_.max_virtual_ms * 1000)
    throw pc::ProgramExit{exit_status::kScriptEnded, "the run reached its bound on virtual time"};
  if (limits_.max_key_polls != 0 && key_polls_ > limits_.max_key_polls)
    throw pc::ProgramExit{exit_status::kScriptEnded, "the run reached its bound on key polls"};
  // Keys still to come or still in the buffer keep the run alive, however long the program polls.
  if (script_used_up() && unread_codes_ == 0 && machine.keyboard().empty() &&
      now - last_read_us_ > limits_.idle_poll_ms * 1000)
    throw pc::ProgramExit{exit_status::kScriptEnded,
                          "the key script has run out and the program has polled for "
                          "a key for more than " +
                              std::to_string(limits_.idle_poll_ms / 60000) + " virtual minutes"};
}

void HeadlessHost::poll(pc::Machine& machine, bool from_key_poll) {
  const uint64_t now = machine.clock().now_us();
  if (now != idle_since_us_) {
    idle_since_us_ = now;
    idle_polls_ = 0;
  }
  // The first poll at a new time counts as 1, so with a limit of 3 the fourth poll at the same
  // microsecond ends the run.
  if (++idle_polls_ > limits_.polls_without_time)
    throw pc::ProgramExit{exit_status::kScriptEnded,
                          "the program polls without end while no time passes"};
  // Other polls count towards the standstill above but bring a poll-triggered key no closer.
  if (from_key_poll) {
    ++polls_since_read_;
    ++key_polls_;
  }
  press_due(machine);
  check_limits(machine);
}

void HeadlessHost::wait_for_key(pc::Machine& machine) {
  if (unread_codes_ == 0 && !script_used_up()) {
    const ScriptKey& key = keys_[next_];
    // The program is blocked, so the clock jumps straight to the key's moment.
    if (key.trigger == ScriptKey::Trigger::Wait)
      machine.clock().advance_to_us(last_read_us_ + uint64_t{key.wait_ms} * 1000);
    // A key behind <poll:N> that the program now waits for without polling
    // arrives at once, as it would on a real keyboard.
    press_next(machine);
    // The jump may have passed the bound on virtual time.
    check_limits(machine);
    return;
  }
  throw pc::ProgramExit{exit_status::kScriptEnded,
                        "the program waits for a key and the key script has no more"};
}

void HeadlessHost::wait(pc::Machine& machine, uint32_t ms) {
  // The whole wait passes in one step: a key due 30 ms into a wait of 100 ms is pressed at its
  // end.
  machine.clock().advance_us(uint64_t{ms} * 1000);
  press_due(machine);
  check_limits(machine);
}

void HeadlessHost::on_key_read(pc::Machine& machine, uint8_t code) {
  if (recorder_) recorder_->event(machine, "key " + std::to_string(code));
  // The first test keeps the count from wrapping when a code is read that no script key accounts
  // for. An extended key counts 2, 1, 0, so only its second code restarts the timing.
  if (unread_codes_ > 0 && --unread_codes_ == 0) {
    // Both marks are set before press_due, which measures the next key's wait or polls from them.
    last_read_us_ = machine.clock().now_us();
    polls_since_read_ = 0;
    // The next key, when it needs no wait, is waiting at once.
    press_due(machine);
  }
}

void HeadlessHost::before_key_read(pc::Machine& machine) {
  if (recorder_) recorder_->screen(machine);
}

void HeadlessHost::on_mode_set(pc::Machine& machine, uint16_t mode) {
  if (recorder_) recorder_->event(machine, "mode " + hex(mode));
}

void HeadlessHost::on_speaker(pc::Machine& machine, uint32_t frequency_hz) {
  if (recorder_)
    recorder_->event(machine, frequency_hz == 0 ? std::string("silence")
                                                : "tone " + std::to_string(frequency_hz));
}

void HeadlessHost::on_stdout(pc::Machine&, const char* data, std::size_t size) {
  sys::write_all(STDOUT_FILENO, data, size);  // nobody to tell when it fails
}

void HeadlessHost::on_exit(pc::Machine& machine, int status) {
  // The run is over: a log that cannot take its last line is reported by
  // recording_error().
  if (recorder_) recorder_->try_event(machine, "exit " + std::to_string(status));
}

std::string HeadlessHost::recording_error() const {
  return recorder_ ? recorder_->error() : std::string();
}

}  // namespace host
