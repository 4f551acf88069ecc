// The parameter form: its screen, the seven fields, the range rules and the
// confirmation.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "screens/screens.hpp"
#include "support/text_screen_fixture.hpp"

namespace text_test {
namespace {

using namespace std::string_literals;

// Labels of the fields in rows 16 to 22, in the order they are asked. Each fills 31 columns from
// column 5, so with one blank after it the input starts at column 37.
constexpr const char* kLabels[7] = {
    "xmin =========================>", "xmax =========================>",
    "ymin =========================>", "ymax =========================>",
    "(0.0 < h < 1.0) ==============>", "(0.0 < p < 1.0) ==============>",
    "iterations ===================>",
};

// Runs the form on a scripted row of keys. A test then reads two things: the screens recorded at
// each key read, and the values the form left in app_state.params, which serve as its defaults and
// its result alike.
class FormTest : public TextScreenTest {
 protected:
  // The first form of a run: start-up defaults, 256 iterations.
  int form(const std::string& keys) {
    start_text("default", keys);
    // The form takes its defaults from app_state.params, so they must be in place before it runs.
    // The first-form test expects 256 to be both offered and kept.
    app_state.params.iterations = 256;
    set_default_params();
    return run([] { parameter_form(); });
  }
  // The six reals in field order, for comparison in one step. The comparison is exact, with no
  // tolerance.
  std::array<double, 6> reals() const {
    const FractalParams& p = app_state.params;
    return {p.xmin, p.xmax, p.ymin, p.ymax, p.h, p.p};
  }
};

// Seven fields typed (empty for Enter alone), then 'y'.
std::string fields(const std::array<std::string, 7>& typed) {
  std::string keys;
  // An entry may hold an Enter of its own: "-1.2.3\r" yields two, the first for the refused text
  // and the second for the renewed field.
  for (const std::string& t : typed) keys += t + "\r";
  return keys + "y";
}

TEST_F(FormTest, FrameAndHelpTextInLightCyanOnBlue) {
  ASSERT_EQ(form(fields({})), -1);
  // The screen while the first field waits for its key; frame and help text must be complete by
  // then.
  const TextShot& s = shots.at_key.front();
  const std::string d = std::string(35, '\xCD');
  EXPECT_EQ(s.text(1, 2, 80), "  \xC9" + d + "\xB5\x9D\xC6" + std::string(36, '\xCD') + "\xBB  ");
  EXPECT_EQ(s.text(1, 24, 80), "  \xC8" + std::string(74, '\xCD') + "\xBC  ");
  EXPECT_EQ(s.text(1, 4, 80), "  \xC7" + std::string(74, '\xC4') + "\xB6  ");
  EXPECT_EQ(s.text(1, 15, 80), "  \xC7" + std::string(74, '\xC4') + "\xB6  ");
  // First and last rows of the three compartments that the lines in rows 4 and 15 divide: 3, then
  // 5 and 14, then 16 and 23.
  for (int row : {3, 5, 14, 16, 23}) {
    EXPECT_EQ(s.text(1, row, 4), "  \xBA ") << row;
    EXPECT_EQ(s.text(77, row, 4), " \xBA  ") << row;
  }
  const struct {
    int row, column;
    const char* text;
  } help[] = {
      {3, 7, "TORBANIX - A demonstration of Volterra-Lotka fractals in True-Color"},
      {5, 5, "Press Enter to accept default parameters."},
      {6, 8, "Subsequent defaults correspond to the previously-drawn image."},
      {7, 8, "For Map 83-86 from THE BEAUTY OF FRACTALS, use h = p = 0.739"},
      {8, 5, "Press Esc at any input prompt to quit the program."},
      {9, 5, "Press Tab when plotting stops and a chord sounds to save the image"},
      {10, 8, "to a 24-bit TARGA file."},
      {11, 5, "The program uses a palette of 837 colors (shown in the border of the"},
      {12, 8, "introductory screen). The algorithm iterates 256 times, which is"},
      {13, 8, "sufficient to cover the palette. Integer math or other shortcuts are"},
      {14, 8, "not used, so no claims are made for blinding speed."},
  };
  for (const auto& h : help) {
    const std::string text = h.text;
    EXPECT_EQ(s.text(4, h.row, h.column - 4), std::string(size_t(h.column - 4), ' ')) << h.row;
    // One character more than the text is compared, so that a longer line on the screen would
    // fail.
    EXPECT_EQ(s.text(h.column, h.row, int(text.size()) + 1), text + " ") << h.row;
  }
  // The frame colours (light cyan on blue) reach columns 2 to 79 only.
  for (int row = 2; row <= 24; ++row) {
    EXPECT_EQ(s.attr(1, row), 0x07) << row;
    EXPECT_EQ(s.attr(80, row), 0x07) << row;
    EXPECT_EQ(s.text(80, row, 1), " ") << row;
    for (int col = 2; col <= 79; ++col) {
      // Columns 5 to 77 are the width in which the fields are drawn and blanked; the border and
      // its margins keep the frame colours.
      if (row >= 16 && col >= 5 && col <= 77) continue;  // the fields, in yellow
      ASSERT_EQ(s.attr(col, row), 0x1B) << col << "," << row;
    }
  }
  EXPECT_EQ(s.text(1, 1, 80), std::string(80, ' '));
  EXPECT_EQ(s.text(1, 25, 80), std::string(80, ' '));
  EXPECT_FALSE(machine->text().cursor_visible());
}

TEST_F(FormTest, FirstFormShowsTheStartUpDefaultsInYellow) {
  ASSERT_EQ(form(fields({})), -1);
  // Seven fields answered with Enter and one 'y' make eight key reads, so shot i shows field i
  // waiting and shot 7 the question at the end.
  ASSERT_EQ(shots.at_key.size(), 8u);
  // Iterations goes through the same number field as the reals, hence its fifteen decimals.
  const char* shown[7] = {"0.000000000000000",  "6.000000000000000", "0.000000000000000",
                          "4.500000000000000",  "0.500000000000000", "0.500000000000000",
                          "256.000000000000000"};
  for (int i = 0; i < 7; ++i) {
    const TextShot& s = shots.at_key[size_t(i)];
    const int row = 16 + i;
    EXPECT_EQ(s.text(5, row, 32), std::string(kLabels[i]) + " ") << row;
    // The expected text is lengthened with blanks and cut to 40 characters, so the rest of the row
    // up to column 76 must be empty too.
    EXPECT_EQ(s.text(37, row, 40),
              (std::string(shown[i]) + " [default]  ").append(40, ' ').substr(0, 40))
        << row;
    EXPECT_EQ(s.attr(5, row), 0x1E) << row;
    EXPECT_EQ(s.attr(37, row), 0x1E) << row;
    // Fields below the current one are not drawn yet.
    EXPECT_EQ(s.text(5, row + 1, 73), std::string(73, ' ')) << row;
  }
  const TextShot& ok = shots.at_key[7];
  const std::string prompt =
      "OK? ==========================> [y or Enter = yes / anything else = no]";
  EXPECT_EQ(ok.text(5, 23, int(prompt.size())), prompt);
  EXPECT_EQ(ok.text(5 + int(prompt.size()), 23, 73 - int(prompt.size())),
            std::string(73 - prompt.size(), ' '));
  // The prompt and its blanks stop at column 77 and leave the border whole.
  EXPECT_EQ(ok.text(78, 23, 1), "\xBA");
  EXPECT_EQ(ok.attr(5, 23), 0x1E);
  // Enter everywhere keeps every value.
  EXPECT_EQ(reals(), (std::array<double, 6>{0, 6, 0, 4.5, 0.5, 0.5}));
  EXPECT_EQ(app_state.params.iterations, 256);
}

// What is typed into the seven fields, with an empty text for Enter alone, and the parameters that
// must result.
struct Ranged {
  std::array<std::string, 7> typed;
  std::array<double, 6> reals;
  int16_t iterations;
};

void PrintTo(const Ranged& r, std::ostream* os) {
  for (const std::string& t : r.typed) *os << "[" << t << "]";
}

class FormRangeTest : public FormTest, public ::testing::WithParamInterface<Ranged> {};

// Both ends are first limited, x to -8..8 and y to -6..6, and the width is looked at afterwards.
// So "-9", "-12" become -8 and -8, which are equal, and the upper end moves to -8 + 1e-8; looked
// at first, they would have passed as a reversed range. A width of 1e-9 is raised to 1e-8 as well.
TEST_P(FormRangeTest, RangeRulesInTheirOrder) {
  const Ranged& r = GetParam();
  ASSERT_EQ(form(fields(r.typed)), -1);
  EXPECT_EQ(reals(), r.reals);
  EXPECT_EQ(app_state.params.iterations, r.iterations);
}

// The upper rule for h and p acts from 1 on, not from the value it sets: 1 becomes 0.99999999, yet
// .999999999 stays. Among the iterations, 65537 would wrap to 1 in 16 bits and so pass the limits
// as 1; the expected 2048 shows that the limit comes before the narrowing.
INSTANTIATE_TEST_SUITE_P(
    Table, FormRangeTest,
    ::testing::Values(
        // Equal ends: the width rule may push the upper end past its bound.
        Ranged{{"9", "9", "", "", "", "", ""}, {8, 8 + 1e-8, 0, 4.5, 0.5, 0.5}, 256},
        Ranged{{"-9", "-12", "7", "6.5", "", "", ""}, {-8, -8 + 1e-8, 6, 6 + 1e-8, 0.5, 0.5}, 256},
        Ranged{{"1", "1.000000001", "2", "2", "", "", ""},
               {1, 1 + 1e-8, 2, 2 + 1e-8, 0.5, 0.5},
               256},
        // Reversed ranges stay as typed.
        Ranged{{"6", "0", "4", "-1", "", "", ""}, {6, 0, 4, -1, 0.5, 0.5}, 256},
        Ranged{{"-20", "20", "-20", "20", "", "", ""}, {-8, 8, -6, 6, 0.5, 0.5}, 256},
        // h and p: never 0 or 1.
        Ranged{{"", "", "", "", "0", "-1", ""}, {0, 6, 0, 4.5, 1e-8, 1e-8}, 256},
        Ranged{{"", "", "", "", "1", "5", ""}, {0, 6, 0, 4.5, 0.99999999, 0.99999999}, 256},
        Ranged{{"", "", "", "", "0.739", ".999999999", ""}, {0, 6, 0, 4.5, 0.739, .999999999}, 256},
        // iterations: truncated toward zero, then limited to 1..2048, in a
        // type that holds every number the field can hold.
        Ranged{{"", "", "", "", "", "", "2.9"}, {0, 6, 0, 4.5, 0.5, 0.5}, 2},
        Ranged{{"", "", "", "", "", "", "0"}, {0, 6, 0, 4.5, 0.5, 0.5}, 1},
        Ranged{{"", "", "", "", "", "", "-5"}, {0, 6, 0, 4.5, 0.5, 0.5}, 1},
        Ranged{{"", "", "", "", "", "", "-0.5"}, {0, 6, 0, 4.5, 0.5, 0.5}, 1},
        Ranged{{"", "", "", "", "", "", "2048.9"}, {0, 6, 0, 4.5, 0.5, 0.5}, 2048},
        Ranged{{"", "", "", "", "", "", "3000"}, {0, 6, 0, 4.5, 0.5, 0.5}, 2048},
        Ranged{{"", "", "", "", "", "", "100000"}, {0, 6, 0, 4.5, 0.5, 0.5}, 2048},
        Ranged{{"", "", "", "", "", "", "65537"}, {0, 6, 0, 4.5, 0.5, 0.5}, 2048},
        Ranged{{"", "", "", "", "", "", "99999999999999"}, {0, 6, 0, 4.5, 0.5, 0.5}, 2048},
        Ranged{{"", "", "", "", "", "", "-99999999999999"}, {0, 6, 0, 4.5, 0.5, 0.5}, 1}));

class FormAnswerTest : public FormTest, public ::testing::WithParamInterface<std::string> {};

// A confirmed form ends after 8 key reads. Any other answer starts a second pass, for which seven
// Enter and a 'y' are added, giving 16. Esc counts as a plain no at this question, unlike in the
// fields, and the form still returns normally.
TEST_P(FormAnswerTest, OnlyYOrEnterConfirm) {
  const std::string& answer = GetParam();
  const bool confirms = answer == "y" || answer == "Y" || answer == "\r";
  std::string keys = std::string(7, '\r') + answer;
  if (!confirms) keys += std::string(7, '\r') + "y";
  ASSERT_EQ(form(keys), -1);
  EXPECT_EQ(shots.at_key.size(), confirms ? 8u : 16u);
}

INSTANTIATE_TEST_SUITE_P(Keys, FormAnswerTest,
                         ::testing::Values("y", "Y", "\r", "n", "N", "x", " ", "\x1B", "\t",
                                           "\0"s));

TEST_F(FormTest, RefusalBlanksTheFieldsAndAsksAgainWithCorrectedValues) {
  // Keys by field: 9 and 9 for x, -7 and Enter for y, then 5, 0 and 3000, and 'n' as the answer.
  // Limited, they become 8 and 8 + 1e-8, -6 and 4.5, 0.99999999, 1e-8 and 2048.
  ASSERT_EQ(form("9\r9\r-7\r\r5\r0\r3000\r"
                 "n" +
                 std::string(7, '\r') + "y"),
            -1);
  // 18 keys of the first pass and its answer, then 8 Enter and 'y'.
  ASSERT_EQ(shots.at_key.size(), 18u + 8u);
  // Waiting for the first field of the second pass: rows 16-23 blank from
  // column 5 to 77 but for that field, the frame still there.
  const TextShot& s = shots.at_key[18];
  EXPECT_EQ(s.text(5, 16, 61), std::string(kLabels[0]) + " 8.000000000000000 [default]  ");
  for (int row = 17; row <= 23; ++row) {
    // Column 4 is the frame's margin, 5 to 77 the blanked area, 78 the border and 79 the margin
    // again.
    EXPECT_EQ(s.text(4, row, 76), " " + std::string(73, ' ') + "\xBA ") << row;
    EXPECT_EQ(s.attr(4, row), 0x1B) << row;
    // Columns 5 and 77 are the ends of the blanked area, in the yellow of the fields, while their
    // neighbours 4 and 78 keep light cyan. Blanking one column too far or too few would show here.
    EXPECT_EQ(s.attr(5, row), 0x1E) << row;
    EXPECT_EQ(s.attr(77, row), 0x1E) << row;
    EXPECT_EQ(s.attr(78, row), 0x1B) << row;
  }
  // The corrected values are the defaults of the second pass.
  const std::string shown[7] = {"8.000000000000000",   "8.000000010000001", "-6.000000000000000",
                                "4.500000000000000",   "0.999999990000000", "0.000000010000000",
                                "2048.000000000000000"};
  for (int i = 0; i < 7; ++i) {
    const std::string want = shown[i] + " [default]  ";
    // Shots 18 to 24 are the seven fields of the second pass.
    EXPECT_EQ(shots.at_key[size_t(18 + i)].text(37, 16 + i, int(want.size())), want) << i;
  }
  // Enter on the corrected values must leave them alone: an upper end of 8 + 1e-8, though past its
  // bound, comes out the same again.
  EXPECT_EQ(reals(), (std::array<double, 6>{8, 8 + 1e-8, -6, 4.5, 0.99999999, 1e-8}));
  EXPECT_EQ(app_state.params.iterations, 2048);
}

TEST_F(FormTest, ValuesAreEditedInPlaceSoTheNextFormOffersThem) {
  ASSERT_EQ(form(fields({"-2", "2", "-1.5", "1.5", ".739", ".739", "300"})), -1);
  // Seven fields and the confirmation, all by Enter. The form is run again without start_text or
  // new defaults, so what it offers can only come from the values the first run left; the old
  // shots are cleared so that the indices start at 0.
  shots.keys.assign(8, '\r');
  shots.at_key.clear();
  ASSERT_EQ(run([] { parameter_form(); }), -1);
  EXPECT_EQ(shots.at_key[0].text(37, 16, 29), "-2.000000000000000 [default] ");
  EXPECT_EQ(shots.at_key[6].text(37, 22, 31), "300.000000000000000 [default]  ");
  EXPECT_EQ(reals(), (std::array<double, 6>{-2, 2, -1.5, 1.5, 0.739, 0.739}));
  EXPECT_EQ(app_state.params.iterations, 300);
}

TEST_F(FormTest, EscInAnyFieldEndsTheProgram) {
  for (int field = 0; field < 7; ++field) {
    // Emptied in every round so that the count below belongs to this round alone.
    shots.at_key.clear();
    shots.at_wait.clear();
    // Status 0 marks the end of the program, against -1 for a form that returned. With field = 2,
    // two Enter and the Esc make three key reads.
    ASSERT_EQ(form(std::string(size_t(field), '\r') + "\x1B"), 0) << field;
    EXPECT_EQ(shots.at_key.size(), size_t(field + 1));
    EXPECT_TRUE(shots.keys.empty());
  }
}

TEST_F(FormTest, NoLineReachesTheLastColumn) {
  // Every screen the form shows, the longest values and refusals included.
  ASSERT_EQ(form(fields({"-99999999999999", "-1.2.3\r", "", "", "", "", "-99999999999999"})), -1);
  // Screens at the waits are added because the refusal message stands only during its wait and is
  // gone by the next key read.
  std::vector<TextShot> all = shots.at_key;
  all.insert(all.end(), shots.at_wait.begin(), shots.at_wait.end());
  for (const TextShot& s : all) {
    for (int row = 1; row <= 25; ++row) {
      ASSERT_EQ(s.text(80, row, 1), " ") << row;
      // A blank written in the form's colours would pass the test of the text; the attribute gives
      // it away.
      ASSERT_EQ(s.attr(80, row), 0x07) << row;
    }
  }
}

}  // namespace
}  // namespace text_test
