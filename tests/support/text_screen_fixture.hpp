// The text screens driven in-process: the start-up of the graphics fixture,
// plus a host that keeps a copy of the text screen each time the program
// waits for a key or for time, so that what stood on the screen meanwhile
// (a message shown for a second, a blinking letter) can be checked.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/console.hpp"
#include "support/graphics_fixture.hpp"
#include "pc/textmode.hpp"

namespace text_test {

// The 25 rows of characters and of attributes at one moment.
struct TextShot {
  std::vector<std::string> chars;  // 25 rows of 80 code-page-437 bytes
  std::vector<std::string> attrs;  // 25 rows of 80 attribute bytes
  uint32_t wait_ms = 0;            // for a shot taken at a wait: its length

  // Columns and rows 1-based, as the program counts them.
  std::string text(int column, int row, int count) const {
    return chars[size_t(row - 1)].substr(size_t(column - 1), size_t(count));
  }
  uint8_t attr(int column, int row) const {
    return static_cast<uint8_t>(attrs[size_t(row - 1)][size_t(column - 1)]);
  }
};

// Key bytes as a readable text for test messages: control and high codes
// as \xNN.
inline std::string visible(const std::string& keys) {
  std::string out;
  const char* digits = "0123456789ABCDEF";
  for (char ch : keys) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 32 && c < 127) {
      out += ch;
    } else {
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

inline TextShot take_shot(const pc::Machine& m, uint32_t wait_ms = 0) {
  TextShot s;
  s.wait_ms = wait_ms;
  for (int r = 0; r < pc::kTextRows; ++r) {
    std::string c, a;
    for (int col = 0; col < pc::kTextColumns; ++col) {
      const pc::TextCell cell = m.text().cell(col, r);
      c += static_cast<char>(cell.character);
      a += static_cast<char>(cell.attribute);
    }
    s.chars.push_back(c);
    s.attrs.push_back(a);
  }
  return s;
}

class ShotHost : public test_support::FakeHost {
 public:
  std::vector<TextShot> at_key;   // before each key the program waits for
  std::vector<TextShot> at_wait;  // at each wait_ms

  void wait_for_key(pc::Machine& m) override {
    at_key.push_back(take_shot(m));
    FakeHost::wait_for_key(m);
  }
  void wait(pc::Machine& m, uint32_t ms) override {
    at_wait.push_back(take_shot(m, ms));
    FakeHost::wait(m, ms);
  }
};

class TextScreenTest : public graphics_test::GraphicsScreenTest {
 protected:
  ShotHost shots;

  // Start-up on `profile` (no thumbnails, no intro), keys from `keys`.
  void start_text(const std::string& profile, const std::string& keys) {
    start(profile);
    attach(shots);
    shots.keys.assign(keys.begin(), keys.end());
  }
  // Runs `screen` until it returns (-1) or the program ends (its status).
  template <typename F>
  int run(F screen) {
    try {
      screen();
    } catch (const pc::ProgramExit& e) {
      return e.status;
    }
    return -1;
  }
  // The console's colours are the runtime's, kept across tests in this
  // process: leave them as a program finds them at its start.
  void TearDown() override {
    if (machine) {
      console_set_color(7);
      console_set_background(0);
    }
    GraphicsScreenTest::TearDown();
  }
  TextShot now() const { return take_shot(*machine); }
  int beeps() const {
    int n = 0;
    for (uint32_t hz : shots.tones) n += hz == 40 ? 1 : 0;
    return n;
  }
};

}  // namespace text_test
