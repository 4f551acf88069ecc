// A fresh machine with a chosen (or hand-made) adapter and the program's
// records zeroed, as at program start. Shared by the video and scheme tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/state.hpp"
#include "pc/host.hpp"
#include "pc/machine.hpp"
#include "video/display.hpp"

namespace video_test {

class QuietHost : public pc::Host {
 public:
  std::vector<uint32_t> tones;
  void poll(pc::Machine&, bool) override {}
  void wait_for_key(pc::Machine&) override { throw pc::ProgramExit{3, "no keys in this test"}; }
  void wait(pc::Machine& m, uint32_t ms) override { m.clock().advance_us(uint64_t{ms} * 1000); }
  void on_speaker(pc::Machine&, uint32_t hz) override { tones.push_back(hz); }
};

class VideoTest : public ::testing::Test {
 protected:
  std::unique_ptr<pc::Machine> machine;
  QuietHost host;

  void start(const pc::AdapterProfile& profile) {
    if (machine) machine->attach_host(nullptr);
    machine = std::make_unique<pc::Machine>(profile);
    machine->attach_host(&host);
    pc::install_machine(machine.get());
    reset_program_state();
  }
  void start(const std::string& profile) { start(pc::adapter_profile(profile)); }

  // Start-up as far as the picture mode: probe and select_display_mode(112h).
  void start_up(const std::string& profile) {
    start(profile);
    ASSERT_EQ(probe_vbe(), 1) << profile;
    select_display_mode(0x112);
  }

  // Enters a graphics mode and forgets the window calls made so far.
  void enter(int16_t mode) {
    ASSERT_EQ(set_display_mode(mode), 0) << std::hex << mode;
    machine->adapter().clear_window_calls();
  }

  const std::vector<pc::WindowCall>& window_calls() const { return machine->adapter().window_calls(); }
  uint8_t vram(uint32_t address) const { return machine->adapter().vram().at(address); }

  void TearDown() override {
    if (machine) machine->attach_host(nullptr);
    pc::install_machine(nullptr);
  }

  // Runs f, which must end the program; its exit status (-1 if it returned).
  template <typename F>
  int exit_status_of(F f) {
    try {
      f();
    } catch (const pc::ProgramExit& e) {
      return e.status;
    }
    return -1;
  }
};

}  // namespace video_test
