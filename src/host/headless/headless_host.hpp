// The headless host: runs the machine on virtual time, presses the keys of a
// key script when they are due, and records the run when asked. Used for
// tests, scripted runs and fuzzing; it never shows anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/headless/keyscript.hpp"
#include "host/headless/recorder.hpp"
#include "pc/host.hpp"

namespace host {

struct HeadlessLimits {
  // A run whose script is used up ends (status 3) when the program has gone
  // on polling for a key this long since it read the last one.
  uint64_t idle_poll_ms = 10 * 60 * 1000;
  // A run ends (status 3) when the program polls this often in a row without
  // reading a key and without virtual time passing: it would never end.
  uint64_t polls_without_time = 10'000'000;
  // For in-process drivers: the run ends (status 3) when virtual time passes
  // this many milliseconds (0: no bound) ...
  uint64_t max_virtual_ms = 0;
  // ... or when the program has tested for a key this many times (0: none).
  uint64_t max_key_polls = 0;
};

class HeadlessHost : public pc::Host {
 public:
  // `recorder` may be null (no recording).
  HeadlessHost(std::vector<ScriptKey> keys, std::unique_ptr<Recorder> recorder,
               HeadlessLimits limits = {});

  // Presses the keys due at the start (the machine calls it on attaching the
  // host, its clock already virtual).
  void on_attach(pc::Machine& machine) override;

  void poll(pc::Machine& machine, bool from_key_poll) override;
  void wait_for_key(pc::Machine& machine) override;
  void wait(pc::Machine& machine, uint32_t ms) override;
  void on_key_read(pc::Machine& machine, uint8_t code) override;
  void before_key_read(pc::Machine& machine) override;
  void on_mode_set(pc::Machine& machine, uint16_t mode) override;
  void on_speaker(pc::Machine& machine, uint32_t frequency_hz) override;
  void on_stdout(pc::Machine& machine, const char* data, std::size_t size) override;
  void on_exit(pc::Machine& machine, int status) override;
  // Why the recording failed at the end of the run (its last line); "" when it did not.
  std::string recording_error() const;

  std::size_t keys_pressed() const { return next_; }
  std::size_t keys_in_script() const { return keys_.size(); }
  uint64_t key_polls() const { return key_polls_; }  // key_waiting calls so far
  const Recorder* recorder() const { return recorder_.get(); }

 private:
  // Presses the next key when its moment has come.
  void press_due(pc::Machine& machine);
  void press_next(pc::Machine& machine);
  void check_limits(pc::Machine& machine);
  bool script_used_up() const { return next_ >= keys_.size(); }

  std::vector<ScriptKey> keys_;
  std::unique_ptr<Recorder> recorder_;
  HeadlessLimits limits_;
  std::size_t next_ = 0;           // the next key of the script to press
  std::size_t unread_codes_ = 0;   // codes of the last pressed key not yet read
  uint64_t last_read_us_ = 0;      // when the key before the next one was read
  uint64_t polls_since_read_ = 0;  // key_waiting calls since then
  uint64_t idle_polls_ = 0;        // polls in a row with the clock standing still
  uint64_t idle_since_us_ = 0;
  uint64_t key_polls_ = 0;  // all key_waiting calls of the run
};

}  // namespace host
