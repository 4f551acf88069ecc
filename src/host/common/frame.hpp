// The one function that turns the machine's state into the picture a person
// sees. Every host and every recording uses it.
#pragma once

#include <cstdint>
#include <vector>

namespace pc {
class Machine;
}

namespace host {

struct Frame {
  int width = 0;             // 640
  int height = 0;            // 400 in text mode, 480 in the graphics modes
  std::vector<uint8_t> rgb;  // width * height * 3, rows from the top
};

// Text mode: 80x25 cells through the ROM font and the 16 text colours
// (background 0-7), blinking characters drawn only when blink_visible.
// Mode 112h: the three bytes of each pixel at the adapter's channel bytes.
// Mode 101h: each byte through the DAC.
Frame render_frame(const pc::Machine& machine, bool blink_visible);

// A 6-bit DAC value as 8 bits, scaled as a VGA does: v * 255 / 63, rounded,
// so 0 stays 0 and 63 becomes 255. The one such rule.
uint8_t dac6_to_8(uint8_t v);

// The 16 standard text colours as RGB.
struct Rgb {
  uint8_t r, g, b;
};
Rgb text_color(int index);  // 0-15

// Blinking as a VGA does it: 16 retraces visible, 16 hidden, at the text
// mode's 70 Hz.
bool blink_visible_at(uint64_t now_us);
// The first moment after `now_us` at which blink_visible_at changes.
uint64_t next_blink_change_us(uint64_t now_us);

}  // namespace host
