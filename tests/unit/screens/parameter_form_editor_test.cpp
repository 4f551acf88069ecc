// The number editor: what it admits, its commands, the conversion and the
// refusal of text that is no number.
#include <gtest/gtest.h>

#include <string>

#include "app/console.hpp"
#include "screens/screens.hpp"
#include "support/text_screen_fixture.hpp"
#include "video/display.hpp"

namespace text_test {
namespace {

using namespace std::string_literals;

constexpr int kColumn = 37;
constexpr int kRow = 16;

class EditorTest : public TextScreenTest {
 protected:
  // The field as the form uses it, in yellow on blue.
  double edit(const std::string& keys, double default_value) {
    start_text("default", keys);
    set_display_mode(3);
    console_set_color(14);
    console_set_background(1);
    double value = 0.0;
    EXPECT_EQ(run([&] { value = edit_number(kColumn, kRow, 15, default_value); }), -1);
    EXPECT_TRUE(shots.keys.empty()) << "every key is read";
    return value;
  }
  int refusals() const {
    const std::string& out = machine->stdout_text();
    EXPECT_EQ(out, std::string(out.size(), '\a'));
    return int(out.size()) / 2;
  }
};

struct Typed {
  std::string keys;
  double default_value;
  double expected;
  int refusals;  // texts answered with "Not a valid float"
};

void PrintTo(const Typed& t, std::ostream* os) { *os << "keys \"" << visible(t.keys) << "\""; }

class EditorValueTest : public EditorTest, public ::testing::WithParamInterface<Typed> {};

TEST_P(EditorValueTest, ReturnsTheTypedValueOrTheDefault) {
  const Typed& t = GetParam();
  EXPECT_EQ(edit(t.keys, t.default_value), t.expected) << t.keys;
  EXPECT_EQ(refusals(), t.refusals) << t.keys;
}

INSTANTIATE_TEST_SUITE_P(
    Table, EditorValueTest,
    ::testing::Values(Typed{"\r", 2.5, 2.5, 0}, Typed{"7\r", 2.5, 7.0, 0}, Typed{"5.\r", 0, 5.0, 0},
                      Typed{".5\r", 0, 0.5, 0}, Typed{"-.5\r", 0, -0.5, 0},
                      Typed{"+3\r", 0, 3.0, 0}, Typed{"-0.739\r", 0, -0.739, 0},
                      Typed{"0.1\r", 0, 0.1, 0}, Typed{"99999999999999\r", 0, 99999999999999.0, 0},
                      // Typed, then all erased: the default again.
                      Typed{"12\b\b\r", 4.5, 4.5, 0},
                      // Backspace on an empty field does nothing.
                      Typed{"\b\b7\r", 4.5, 7.0, 0}, Typed{"1.5\b\b\b2\r", 0, 2.0, 0},
                      Typed{"19\b8\r", 0, 18.0, 0},
                      // At most 14 characters: the fifteenth and later are ignored.
                      Typed{"123456789012345\r", 0, 12345678901234.0, 0},
                      Typed{"12345678901234\b5\r", 0, 12345678901235.0, 0},
                      // Letters, blanks, an exponent, codes 128-255, Tab and the two codes
                      // of arrow and function keys are ignored.
                      Typed{"1a2 e3\r", 0, 123.0, 0}, Typed{"1e5\r", 0, 15.0, 0},
                      Typed{"\x00"
                            "H"
                            "4"
                            "\x00"
                            "P"
                            "\x00"
                            "K"
                            "\x00"
                            "M"
                            "\r"s,
                            1, 4.0, 0},
                      Typed{"\x00"
                            ";"
                            "\x00"
                            "D"
                            "\x00"
                            "G"
                            "\x00"
                            "S"
                            "2\r"s,
                            1, 2.0, 0},
                      Typed{"\xB0\xFF\t9\r", 1, 9.0, 0},
                      // Refused texts, then the same field again with the same default.
                      Typed{"1.2.3\r\r", 4.5, 4.5, 1}, Typed{"3-\r\r", 4.5, 4.5, 1},
                      Typed{"+-1\r\r", 4.5, 4.5, 1}, Typed{"-\r\r", 4.5, 4.5, 1},
                      Typed{".\r\r", 4.5, 4.5, 1}, Typed{"+.\r\r", 4.5, 4.5, 1},
                      Typed{"--5\r\r", 4.5, 4.5, 1}, Typed{"5+\r\r", 4.5, 4.5, 1},
                      Typed{"1..\r-\r0.25\r", 4.5, 0.25, 2}));

TEST_F(EditorTest, ShowsTheDefaultThenTheTypedCharactersOverIt) {
  edit("-8\b\b3\r", -6.0);
  ASSERT_EQ(shots.at_key.size(), 6u);
  // Fifteen decimals, the marker and two blanks, in the current colours.
  EXPECT_EQ(shots.at_key[0].text(kColumn, kRow, 31), "-6.000000000000000 [default]   ");
  EXPECT_EQ(shots.at_key[0].attr(kColumn, kRow), 0x1E);
  // The first character erases the default; the next goes after it.
  EXPECT_EQ(shots.at_key[1].text(kColumn, kRow, 33), "-" + std::string(32, ' '));
  EXPECT_EQ(shots.at_key[2].text(kColumn, kRow, 33), "-8" + std::string(31, ' '));
  EXPECT_EQ(shots.at_key[3].text(kColumn, kRow, 33), "-" + std::string(32, ' '));
  // The last character erased: the default again, with one trailing blank.
  EXPECT_EQ(shots.at_key[4].text(kColumn, kRow, 29), "-6.000000000000000 [default] ");
  EXPECT_EQ(shots.at_key[5].text(kColumn, kRow, 33), "3" + std::string(32, ' '));
  // Nothing was drawn outside the field's row.
  for (int row = 1; row <= 25; ++row) {
    if (row == kRow) continue;
    EXPECT_EQ(now().text(1, row, 80), std::string(80, ' ')) << row;
  }
}

TEST_F(EditorTest, IgnoredKeysAreNotEchoed) {
  edit(
      "5x \x00"
      "H"
      "\r"s,
      1.0);
  for (size_t i = 1; i < shots.at_key.size(); ++i) {
    EXPECT_EQ(shots.at_key[i].text(kColumn, kRow, 33), "5" + std::string(32, ' ')) << i;
  }
  EXPECT_TRUE(shots.tones.empty()) << "no sound either";
}

TEST_F(EditorTest, RefusalShowsTheMessageForOneSecondThenTheDefault) {
  EXPECT_EQ(edit("1.2.3\r\r", 0.5), 0.5);
  EXPECT_EQ(machine->stdout_text(), "\a\a");
  ASSERT_EQ(shots.at_wait.size(), 1u);
  EXPECT_EQ(shots.at_wait[0].wait_ms, 1000u);
  // The message over the start of the typed text.
  EXPECT_EQ(shots.at_wait[0].text(kColumn, kRow, 18), "Not a valid float ");
  // The new attempt prints the default over the message.
  const TextShot& again = shots.at_key.back();
  EXPECT_EQ(again.text(kColumn, kRow, 29), "0.500000000000000 [default]  ");
  EXPECT_EQ(machine->text().cursor_row(), kRow - 1);
}

TEST_F(EditorTest, EscWithoutThumbnailsQuitsWithStatusZero) {
  start_text("default", "12\x1B");
  set_display_mode(3);
  EXPECT_EQ(run([] { edit_number(kColumn, kRow, 15, 1.0); }), 0);
  EXPECT_EQ(shots.modes, (std::vector<uint16_t>{3, 3})) << "no farewell";
  // Back to the normal text screen: cleared, normal cursor.
  EXPECT_EQ(now().text(1, kRow, 80), std::string(80, ' '));
  EXPECT_TRUE(machine->text().cursor_visible());
}

TEST_F(EditorTest, EscWithThumbnailsShowsTheFarewellAndReleasesTheStrip) {
  start_text("default", "\x1B");
  app_state.thumbnails =
      static_cast<uint8_t*>(pc::dos_alloc(kThumbnailStripBytes, pc::AllocSite::Thumbnails));
  ASSERT_NE(app_state.thumbnails, nullptr);
  app_state.thumbnails_available = 1;
  shots.key_at_poll = 3;  // a key during the animation ends it
  set_display_mode(3);
  EXPECT_EQ(run([] { edit_number(kColumn, kRow, 15, 1.0); }), 0);
  EXPECT_EQ(shots.modes, (std::vector<uint16_t>{3, 0x101, 3}));
  EXPECT_EQ(app_state.thumbnails, nullptr);
  EXPECT_EQ(shots.key_polls, 3);
}

}  // namespace
}  // namespace text_test
