// The one fake host of the in-process tests: scripted (keys handed out when
// the program waits for one, a key pressed at the Nth key poll), on virtual
// time, and recording what the machine told it. Tests that need more derive
// from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "pc/host.hpp"
#include "pc/machine.hpp"

namespace test_support {

class FakeHost : public pc::Host {
 public:
  // --- the script -------------------------------------------------------------
  std::deque<uint8_t> keys;   // one per wait_for_key; none left ends the run (status 3)
  uint64_t key_delay_us = 0;  // virtual time from the wait to the key
  int key_at_poll = -1;       // a space is pressed at this key poll (1-based; -1: never)

  // --- what happened ------------------------------------------------------------
  int key_polls = 0;   // key_waiting calls
  int port_polls = 0;  // status port reads
  // Every event in order: "wait_for_key", "wait MS", "before_key_read",
  // "key CODE", "mode MODE", "tone HZ", "stdout TEXT" (numbers in decimal).
  std::vector<std::string> events;
  // Keys read, tones and output with their virtual time in ms: "MS key CODE",
  // "MS tone HZ" or "MS silence", "MS stdout TEXT".
  std::vector<std::string> timed;
  std::vector<int> read;        // the codes the program read
  std::vector<uint16_t> modes;  // the modes set
  std::vector<uint32_t> tones;  // speaker frequencies, 0 = silence

  // Forgets the script and the record (the fixture's fresh start).
  void reset() { *this = FakeHost{}; }

  void poll(pc::Machine& m, bool from_key_poll) override {
    if (!from_key_poll) {
      ++port_polls;
      return;
    }
    if (++key_polls == key_at_poll) m.keyboard().push(' ');
  }
  void wait_for_key(pc::Machine& m) override {
    events.push_back("wait_for_key");
    if (keys.empty()) throw pc::ProgramExit{3, "the test has no more keys"};
    m.clock().advance_us(key_delay_us);
    m.keyboard().push(keys.front());
    keys.pop_front();
  }
  void wait(pc::Machine& m, uint32_t ms) override {
    events.push_back("wait " + std::to_string(ms));
    m.clock().advance_us(uint64_t{ms} * 1000);
  }
  void before_key_read(pc::Machine&) override { events.push_back("before_key_read"); }
  void on_key_read(pc::Machine& m, uint8_t code) override {
    read.push_back(code);
    record(m, "key " + std::to_string(code));
  }
  void on_mode_set(pc::Machine&, uint16_t mode) override {
    modes.push_back(mode);
    events.push_back("mode " + std::to_string(mode));
  }
  void on_speaker(pc::Machine& m, uint32_t hz) override {
    tones.push_back(hz);
    events.push_back("tone " + std::to_string(hz));
    add_timed(m, hz == 0 ? std::string("silence") : "tone " + std::to_string(hz));
  }
  void on_stdout(pc::Machine& m, const char* data, std::size_t size) override {
    record(m, "stdout " + std::string(data, size));
  }

 private:
  void record(pc::Machine& m, const std::string& what) {
    events.push_back(what);
    add_timed(m, what);
  }
  void add_timed(pc::Machine& m, const std::string& what) {
    timed.push_back(std::to_string(m.clock().now_ms()) + " " + what);
  }
};

}  // namespace test_support
