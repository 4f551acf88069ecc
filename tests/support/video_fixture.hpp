// The machine fixture with the video start-up steps the video and scheme
// tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/state.hpp"
#include "pc/machine.hpp"
#include "support/machine_fixture.hpp"
#include "video/display.hpp"

namespace video_test {

class VideoTest : public test_support::MachineTest {
 protected:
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

  const std::vector<pc::WindowCall>& window_calls() const {
    return machine->adapter().window_calls();
  }
  uint8_t vram(uint32_t address) const { return machine->adapter().vram().at(address); }
};

}  // namespace video_test
