// Key scripts of a person's way through the program, and what the recorded
// screens of the graphics side should show. Shared by the end-to-end,
// adapter and intro scenarios.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/state.hpp"
#include "fractal/palette.hpp"
#include "fractal/renderer.hpp"
#include "host/common/frame.hpp"
#include "pc/machine.hpp"
#include "scenario_support.hpp"

namespace graphics_scenarios {

// ---- scripts ----------------------------------------------------------------------
// The intro's key stands behind the start-up's waits, so it does not stop the
// intro picture.
inline const std::string kLeaveIntro = "<wait:1000>x";
// Seven fields accepted with Enter, then the confirmation.
inline const std::string kAcceptForm = "<Enter><Enter><Enter><Enter><Enter><Enter><Enter>y";
// Keys that answer a finished picture stand behind a wait, so that the
// picture does not take them as a key pressed while it was drawn; after a
// 256-colour choice the menu itself waits a second first.
inline const std::string kAfterTrueColour = "<wait:100>";
inline const std::string kAfterMenu256 = "<wait:1100>";

// Key reads of one pass, and so recorded screens: the form's seven fields and
// its confirmation, the menu; in true colour the channel screen's three.
inline constexpr int kFormReads = 8;

// ---- screens ------------------------------------------------------------------------

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

inline Rgb at(const scenario::Picture& p, int x, int y) {
  const std::size_t i = (std::size_t(y) * std::size_t(p.width) + std::size_t(x)) * 3;
  return Rgb{p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]};
}

// The lines of events.log with one event name ("mode", "tone", ...), without
// their times.
inline std::vector<std::string> events_named(const scenario::RunResult& run,
                                             const std::string& name) {
  std::vector<std::string> out;
  for (const std::string& line : run.event_lines()) {
    std::istringstream in(line);
    std::string time, event, rest;
    in >> time >> event;
    std::getline(in, rest);
    if (event == name) out.push_back(rest.empty() ? event : event + rest);
  }
  return out;
}

inline int count_of(const std::vector<std::string>& lines, const std::string& line) {
  int n = 0;
  for (const std::string& l : lines) n += l == line;
  return n;
}

// The start-up as the program does it, in-process, for the oracles below.
class InProcess {
 public:
  InProcess() {
    pc::install_machine(&machine_);
    reset_program_state();
    build_master_palette();
  }
  ~InProcess() { pc::install_machine(nullptr); }
  InProcess(const InProcess&) = delete;
  InProcess& operator=(const InProcess&) = delete;

  // The thumbnail of that p as the start-up computes it (its bytes are
  // quantized indices), drawn on its own.
  std::vector<uint8_t> thumbnail(double p) {
    std::vector<uint8_t> bytes(kThumbnailBytes, 0);
    app_state.thumbnails = bytes.data();
    app_state.thumbnail_pos = 0;
    app_state.thumbnail_render = 1;
    app_state.params.p = p;
    render_fractal();
    app_state.thumbnail_render = 0;
    app_state.thumbnails = nullptr;
    return bytes;
  }

  // What pixel value v shows under the quantized DAC palette: master entry
  // (v * 836) / 255 at the DAC's 6-bit precision, as a VGA turns it into 8 bits.
  Rgb quantized_colour(uint8_t v) const {
    const PaletteEntry& e = app_state.palette[std::size_t(v) * 836 / 255];
    return Rgb{host::dac6_to_8(uint8_t(e.red >> 2)), host::dac6_to_8(uint8_t(e.green >> 2)),
               host::dac6_to_8(uint8_t(e.blue >> 2))};
  }
  const PaletteEntry& entry(int i) const { return app_state.palette[std::size_t(i)]; }

 private:
  pc::Machine machine_;
};

inline constexpr double kThumbnailP[8] = {0.4, 0.45, 0.5, 0.55, 0.6, 0.65, 0.675, 0.7};

// Where the farewell screen's thumbnail window (x 280-359, y 210-269, row 0
// at the bottom) differs from thumbnail bytes shown through the quantized
// palette; empty when it matches.
inline std::string thumbnail_mismatch(const scenario::Picture& shot,
                                      const std::vector<uint8_t>& thumb, const InProcess& oracle) {
  for (int r = 0; r < 60; ++r) {
    for (int c = 0; c < 80; ++c) {
      const Rgb want = oracle.quantized_colour(thumb[std::size_t(r * 80 + c)]);
      const Rgb got = at(shot, 280 + c, 269 - r);
      if (!(got == want)) {
        std::ostringstream os;
        os << "pixel (" << 280 + c << ", " << 269 - r << ") is " << got << ", expected " << want;
        return os.str();
      }
    }
  }
  return {};
}

}  // namespace graphics_scenarios
