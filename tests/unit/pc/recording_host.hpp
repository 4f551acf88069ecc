// A host for machine tests: records what the machine tells it and hands out
// keys from a list when the program waits for one.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "pc/host.hpp"
#include "pc/machine.hpp"

namespace pc_test {

class RecordingHost : public pc::Host {
 public:
  std::deque<uint8_t> keys_to_give;   // one per wait_for_key
  std::vector<std::string> events;    // in the order they happened
  int key_polls = 0;
  int port_polls = 0;

  void poll(pc::Machine&, bool from_key_poll) override {
    if (from_key_poll) {
      ++key_polls;
    } else {
      ++port_polls;
    }
  }
  void wait_for_key(pc::Machine& m) override {
    events.push_back("wait_for_key");
    if (keys_to_give.empty()) throw pc::ProgramExit{3, "no more keys"};
    m.keyboard().push(keys_to_give.front());
    keys_to_give.pop_front();
  }
  void wait(pc::Machine& m, uint32_t ms) override {
    events.push_back("wait " + std::to_string(ms));
    m.clock().advance_us(uint64_t{ms} * 1000);
  }
  void on_key_read(pc::Machine&, uint8_t code) override {
    events.push_back("key " + std::to_string(code));
  }
  void before_key_read(pc::Machine&) override { events.push_back("before_key_read"); }
  void on_mode_set(pc::Machine&, uint16_t mode) override {
    events.push_back("mode " + std::to_string(mode));
  }
  void on_speaker(pc::Machine&, uint32_t hz) override {
    events.push_back("tone " + std::to_string(hz));
  }
  void on_stdout(pc::Machine&, const char* data, std::size_t size) override {
    events.push_back("stdout " + std::string(data, size));
  }
};

}  // namespace pc_test
