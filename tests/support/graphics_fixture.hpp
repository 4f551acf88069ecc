// A machine with the program's start-up done up to the graphics screens: the
// probe, the mode choice, the ROM font and the master palette. Shared by the
// tests of the intro, channel and farewell screens.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/state.hpp"
#include "fractal/palette.hpp"
#include "pc/machine.hpp"
#include "support/machine_fixture.hpp"
#include "video/display.hpp"

namespace graphics_test {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

class GraphicsScreenTest : public test_support::MachineTest {
 protected:
  // Start-up as the program does it, without thumbnails and without the intro.
  void start(const std::string& profile) {
    MachineTest::start(profile);
    ASSERT_EQ(probe_vbe(), 1);
    select_display_mode(0x112);
    pc::Regs regs;
    regs.ax = 0x1130;
    regs.bx = 0x0600;
    pc::int10(regs);
    app_state.rom_font = pc::FarPtr{regs.es, regs.bp};
    build_master_palette();
  }

  const uint8_t* pixel_bytes(int x, int y) const {
    const auto& vram = machine->adapter().vram();
    const size_t at = size_t(y) * size_t(display_info.bytes_per_line) +
                      size_t(x) * size_t(display_info.bytes_per_pixel);
    return vram.data() + at;
  }
  // One byte pixel of a 256-colour mode.
  uint8_t pixel_value(int x, int y) const { return pixel_bytes(x, y)[0]; }
  // A true-colour pixel as the adapter shows it (its own channel bytes).
  Rgb shown(int x, int y) const {
    const uint8_t* p = pixel_bytes(x, y);
    const pc::AdapterProfile& prof = machine->adapter().profile();
    return Rgb{p[prof.red_byte], p[prof.green_byte], p[prof.blue_byte]};
  }
  // A true-colour pixel by the bytes the program stored at its positions.
  Rgb stored(int x, int y) const {
    const uint8_t* p = pixel_bytes(x, y);
    return Rgb{p[display_info.red_pos], p[display_info.green_pos], p[display_info.blue_pos]};
  }

  uint8_t glyph_row(uint8_t code, int row) const {
    pc::FarPtr at = app_state.rom_font;
    at.offset = static_cast<uint16_t>(at.offset + code * 16 + row);
    return pc::peek8(at);
  }

  // Where the text drawn at (x, y) differs from its ROM glyphs in fg on bg
  // (true colour, by stored bytes); empty when it matches.
  std::string text_mismatch(const std::string& text, int x, int y, Rgb fg, Rgb bg) const {
    for (int r = 0; r < 16; ++r) {
      for (size_t j = 0; j < text.size(); ++j) {
        const uint8_t bits = glyph_row(static_cast<uint8_t>(text[j]), r);
        for (int k = 0; k < 8; ++k) {
          const Rgb want = (bits & (0x80 >> k)) ? fg : bg;
          const int px = x + 8 * int(j) + k;
          const Rgb got = stored(px, y + r);
          if (!(got == want)) {
            std::ostringstream os;
            os << "'" << text << "' pixel (" << px << ", " << y + r << ") is " << got
               << ", expected " << want;
            return os.str();
          }
        }
      }
    }
    return {};
  }
};

}  // namespace graphics_test
