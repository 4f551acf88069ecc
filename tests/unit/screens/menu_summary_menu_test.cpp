// The colouring-scheme menu.
#include <gtest/gtest.h>

#include <string>

#include "screens/screens.hpp"
#include "support/text_screen_fixture.hpp"
#include "video/display.hpp"

namespace text_test {
namespace {

using namespace std::string_literals;

// Text attribute bytes: the low four bits are the foreground, the next three the background and
// the top bit blinks. 0x2E is yellow (14) on green (2); 0xAF is white (15) on the same green with
// the blink bit set.
constexpr uint8_t kYellowOnGreen = 0x2E;
constexpr uint8_t kBlinkingWhiteOnGreen = 0xAF;

class MenuTest : public TextScreenTest {
 protected:
  // Plays the keys into the menu and hands back the status of run, which the tests here expect to
  // be -1 when the menu returns to its caller. Scheme -1 and mode 0 are no result of any choice
  // tested here, so the values found afterwards must have been written by the menu.
  int menu(const std::string& profile, const std::string& keys) {
    start_text(profile, keys);
    app_state.scheme = -1;
    display_info.vbe_mode = 0;
    const int status = run([] { scheme_menu(); });
    // A key left over would mean that the menu took an earlier one as its choice.
    EXPECT_TRUE(shots.keys.empty()) << "every key read";
    return status;
  }
};

// One row of the table: the keys typed, the state they must leave, and the letter and screen row
// of the line that blinks as confirmation. The last key is the valid choice; those before it are
// refused.
struct Pick {
  std::string keys;
  int16_t scheme;
  int16_t mode;
  char letter;
  int row;
  int beeps;
};

// GoogleTest finds this overload by its argument type and uses it to name the parameter in a
// failure message, in place of a dump of the object's bytes.
void PrintTo(const Pick& p, std::ostream* os) { *os << "keys \"" << visible(p.keys) << "\""; }

class MenuPickTest : public MenuTest, public ::testing::WithParamInterface<Pick> {};

TEST_P(MenuPickTest, KeySetsSchemeAndModeAndBlinksItsLetter) {
  const Pick& p = GetParam();
  ASSERT_EQ(menu("default", p.keys), -1);
  EXPECT_EQ(app_state.scheme, p.scheme);
  EXPECT_EQ(display_info.vbe_mode, p.mode);
  EXPECT_EQ(beeps(), p.beeps);
  // The confirmation: the lower-case letter, blinking white, for a second.
  ASSERT_FALSE(shots.at_wait.empty());
  // Refused keys wait too, for their beeps, so the confirmation is the last wait and not the
  // first.
  const TextShot& s = shots.at_wait.back();
  EXPECT_EQ(s.wait_ms, 1000u);
  EXPECT_EQ(s.text(5, p.row, 2), std::string(1, p.letter) + ":");
  EXPECT_EQ(s.attr(5, p.row), kBlinkingWhiteOnGreen);
  EXPECT_EQ(s.attr(6, p.row), kYellowOnGreen);
  // One line that was not chosen must stay steady: row 13 when 'a' in row 12 was picked, row 12
  // otherwise.
  EXPECT_EQ(s.attr(5, p.row == 12 ? 13 : 12), kYellowOnGreen);
}

// In the last row the nine codes before 'd' give the nine beeps. The s suffix keeps the zero byte,
// which would otherwise end the string, and 'd' stands in a literal of its own because \xE1d would
// be read as one longer hex escape.
INSTANTIATE_TEST_SUITE_P(Table, MenuPickTest,
                         ::testing::Values(Pick{"a", SCHEME_QUANTIZED, 0x101, 'a', 12, 0},
                                           Pick{"B", SCHEME_GREY, 0x101, 'b', 13, 0},
                                           Pick{"C", SCHEME_DITHER, 0x101, 'c', 14, 0},
                                           Pick{"c", SCHEME_DITHER, 0x101, 'c', 14, 0},
                                           Pick{"d", SCHEME_HSV, 0x101, 'd', 15, 0},
                                           Pick{"e", SCHEME_TRUECOLOR, 0x112, 'e', 16, 0},
                                           Pick{"E", SCHEME_TRUECOLOR, 0x112, 'e', 16, 0},
                                           // Wrong keys beep, one each: letters past e, digits,
                                           // Enter, Esc, the two codes of an arrow key, folded
                                           // codes that are no choice ('!' + 32 is 'A'), 128-255.
                                           Pick{"fz1\r\x1B"
                                                "\0H!\xE1"
                                                "d"s,
                                                SCHEME_HSV, 0x101, 'd', 15, 9}));

TEST_F(MenuTest, FrameAndLinesInYellowOnGreen) {
  ASSERT_EQ(menu("default", "a"), -1);
  ASSERT_EQ(shots.at_key.size(), 1u);
  const TextShot& s = shots.at_key[0];
  // The widths add up to the whole row: 2 blanks, corner, 35 + 3 + 36 characters, corner, 2 blanks
  // = 80. The frame thus stands in columns 3 and 78.
  EXPECT_EQ(s.text(1, 9, 80), "  \xC9" + std::string(35, '\xCD') + "\xB5\x9D\xC6" +
                                  std::string(36, '\xCD') + "\xBB  ");
  EXPECT_EQ(s.text(1, 11, 80), "  \xC7" + std::string(74, '\xC4') + "\xB6  ");
  EXPECT_EQ(s.text(1, 17, 80), "  \xC8" + std::string(74, '\xCD') + "\xBC  ");
  const struct {
    int row, column;
    std::string text;
  } lines[] = {
      {10, 14, "Select a coloring scheme; a - d are 256-color options:"},
      {12, 5, "a: pseudo-quantized mapping (closest to true-color mode)"},
      {13, 5, "b: 192-color greyscale"},
      {14, 5, "c: dithered 3-3-2 scheme (adapted from POV-Ray)"},
      {15, 5, "d: standard HSV scheme (adapted from POV-Ray)"},
      {16, 5, "e: 24-bit true-color"},
  };
  for (const auto& l : lines) {
    // First column after the text. For row 13 the text has 22 characters from column 5, so this is
    // 27: one blank in column 4 before it, 78 - 27 = 51 blanks after it, then the border in column
    // 78.
    const int after = l.column + int(l.text.size());
    EXPECT_EQ(s.text(1, l.row, 80), "  \xBA" + std::string(size_t(l.column - 4), ' ') + l.text +
                                        std::string(size_t(78 - after), ' ') + "\xBA  ")
        << l.row;
  }
  for (int row = 1; row <= 25; ++row) {
    const bool framed = row >= 9 && row <= 17;
    if (!framed) {
      EXPECT_EQ(s.text(1, row, 80), std::string(80, ' ')) << row;
    }
    for (int col = 1; col <= 80; ++col) {
      // The colours reach one column beyond the frame on both sides, to 2 and 79; the rest of the
      // screen keeps attribute 0x07.
      const bool inside = framed && col >= 2 && col <= 79;
      ASSERT_EQ(s.attr(col, row), inside ? kYellowOnGreen : 0x07) << col << "," << row;
    }
  }
  EXPECT_FALSE(machine->text().cursor_visible());
}

TEST_F(MenuTest, WithOnly256ColoursThereIsNoTrueColour) {
  ASSERT_EQ(menu("vga256",
                 "eE"
                 "b"),
            -1);
  // Makes sure that the profile really gave a display limited to 256 colours; otherwise the two
  // beeps would prove nothing about that case.
  ASSERT_EQ(display_info.only_256, 1);
  EXPECT_EQ(beeps(), 2);
  EXPECT_EQ(app_state.scheme, SCHEME_GREY);
  EXPECT_EQ(display_info.vbe_mode, 0x101);
  // The line for 'e' is left blank between the borders, and both cases of the letter are refused
  // like any wrong key.
  EXPECT_EQ(shots.at_key[0].text(3, 16, 76), "\xBA" + std::string(74, ' ') + "\xBA");
}

TEST_F(MenuTest, EachWrongKeyIsOneBeepOfHalfASecondAndNothingPrinted) {
  ASSERT_EQ(menu("default",
                 "xyz"
                 "a"),
            -1);
  EXPECT_EQ(shots.tones, (std::vector<uint32_t>{40, 0, 40, 0, 40, 0}));
  std::vector<uint32_t> waits;
  for (const TextShot& s : shots.at_wait) waits.push_back(s.wait_ms);
  // Three refusals of 500 ms, then the confirmation of 1000 ms for the valid 'a'.
  EXPECT_EQ(waits, (std::vector<uint32_t>{500, 500, 500, 1000}));
  // Shot 0 is the menu before any key, and shots 1 to 3 are taken after one, two and three
  // refusals. Only the characters are compared.
  for (size_t i = 1; i < shots.at_key.size(); ++i) {
    EXPECT_EQ(shots.at_key[i].chars, shots.at_key[0].chars) << "the menu stays as it was";
  }
}

}  // namespace
}  // namespace text_test
