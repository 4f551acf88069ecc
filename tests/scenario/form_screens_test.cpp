// The parameter form, the number editor, the scheme menu and the summary
// through the real binary, checked cell by cell in the recorded text screens.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "graphics_scenarios.hpp"
#include "scenario_support.hpp"

namespace {

using namespace graphics_scenarios;
using scenario::RunResult;

// Plays scripted keys through the real binary in headless mode and compares the text screens, cell
// colours, bells and event times that come back in a RunResult. A screen is recorded for each key
// read, so a screen number is found by counting keys: the intro takes screen 1 and the seven
// fields of an untouched form take 2 to 8. The helpers cut a recorded row into cells and the tests
// address them by 1-based row and column. Two tables drive the number editor and the range
// corrections, and the runs share no state.
constexpr int kFirstForm = 2;  // the screen of the first field of the first form
// After the form: Esc in a field, then a key for the farewell.
const std::string kQuit = "<Esc><poll:1>x";

// The characters of a text row, one string per cell (UTF-8 of code page 437).
std::vector<std::string> cells_of(const std::string& line) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < line.size();) {
    const auto lead = static_cast<unsigned char>(line[i]);
    // The lead byte gives the length of the character: ¥ starts with 0xC2 and takes two bytes, ╔
    // starts with 0xE2 and takes three. Counting bytes instead would shift each column to the
    // right of a frame character.
    const std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    out.push_back(line.substr(i, n));
    i += n;
  }
  return out;
}

// Columns `column`.. of row `row` (both 1-based) of a recorded text screen.
std::string cells(const RunResult& run, int screen, int row, int column, int count) {
  const std::vector<std::string> c = cells_of(run.screen_row(screen, row));
  std::string out;
  // A row that ends before the last wanted column gives a shorter string, so the caller's
  // comparison fails instead of reading past the end.
  for (int i = column; i < column + count && i <= int(c.size()); ++i) out += c[std::size_t(i - 1)];
  return out;
}

std::string attribute(const RunResult& run, int screen, int row, int column) {
  // Two hex digits stand for a cell with nothing between them, so column 37 starts at offset 72.
  // The column must lie within the row, since substr throws when the offset is past the end.
  return run.screen_attributes(screen, row).substr(std::size_t(2 * (column - 1)), 2);
}

// Needed for frame characters, which are several bytes long and so cannot be repeated with the
// count-and-char constructor of std::string. A count of zero gives the empty string, which the
// editor cases without a refusal rely on.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Virtual times of the keys the program read, in order.
std::vector<long> key_times(const RunResult& run) {
  std::vector<long> times;
  for (const std::string& line : run.event_lines()) {
    std::istringstream in(line);
    long t = 0;
    std::string event;
    in >> t >> event;
    // The line "2400 key 9" gives 2400; the key's code stays unread in the stream.
    if (event == "key") times.push_back(t);
  }
  return times;
}

// Every text screen of a run: nothing in column 80, which stays in the
// cleared screen's colours.
void expect_column_80_untouched(const RunResult& run) {
  for (int n = 1; n <= run.screens(); ++n) {
    if (!run.has_screen_text(n)) continue;
    for (int row = 1; row <= 25; ++row) {
      // A failed ASSERT leaves this helper but not the test that called it, so a bad column stops
      // the scan at its first cell and the caller goes on.
      ASSERT_EQ(cells(run, n, row, 80, 1), " ") << "screen " << n << " row " << row;
      ASSERT_EQ(attribute(run, n, row, 80), "07") << "screen " << n << " row " << row;
    }
  }
}

TEST(Form, FirstFormOffersTheStartUpDefaultsFieldByField) {
  // "<Enter>" is 7 characters long, so the first 7 * 7 of kAcceptForm are the seven Enters without
  // the closing "y". The "n" then answers the confirmation and sends the program back to the first
  // field, where kQuit's Esc is read.
  const RunResult run =
      scenario::run_headless(kLeaveIntro + kAcceptForm.substr(0, 7 * 7) + "n" + kQuit);
  ASSERT_EQ(run.status, 0) << run.err;
  const char* shown[7] = {"0.000000000000000",  "6.000000000000000", "0.000000000000000",
                          "4.500000000000000",  "0.500000000000000", "0.500000000000000",
                          "256.000000000000000"};
  const char* labels[7] = {"xmin =========================>", "xmax =========================>",
                           "ymin =========================>", "ymax =========================>",
                           "(0.0 < h < 1.0) ==============>", "(0.0 < p < 1.0) ==============>",
                           "iterations ===================>"};
  for (int i = 0; i < 7; ++i) {
    const int screen = kFirstForm + i;
    const std::string field = std::string(labels[i]) + " " + shown[i] + " [default]";
    // A label is 31 characters, so from column 5 it ends at 35, a blank follows and the value
    // starts at 37. The one extra cell compared shows that nothing is left over directly behind
    // "[default]".
    EXPECT_EQ(cells(run, screen, 16 + i, 5, int(field.size()) + 1), field + " ") << screen;
    EXPECT_EQ(attribute(run, screen, 16 + i, 37), "1E");
  }
  EXPECT_EQ(cells(run, kFirstForm, 2, 1, 80),
            "  ╔" + repeat("═", 35) + "╡¥╞" + repeat("═", 36) + "╗  ");
  EXPECT_EQ(attribute(run, kFirstForm, 2, 3), "1B");
  // The seven fields use screens 2 to 8, so the confirmation is on screen 9 and the repeated first
  // field on screen 10.
  EXPECT_EQ(cells(run, kFirstForm + 7, 23, 5, 71),
            "OK? ==========================> [y or Enter = yes / anything else = no]");
  // 'n': the fields are blanked and asked again.
  const int again = kFirstForm + 8;
  EXPECT_EQ(cells(run, again, 16, 37, 29), "0.000000000000000 [default]  ");
  // Row 16 is already being asked again; the six fields below it and the confirmation in row 23
  // must be empty between the frame's sides.
  for (int row = 17; row <= 23; ++row) {
    EXPECT_EQ(cells(run, again, row, 3, 76), "║" + std::string(74, ' ') + "║") << row;
  }
  expect_column_80_untouched(run);
}

TEST(Form, EscWithoutThumbnailsEndsAtOnceWithStatusZero) {
  // The script has no key for a farewell. A script that runs out ends with status 3, so status 0
  // also shows that nothing more was read after the Esc.
  const RunResult run =
      scenario::run_headless(kLeaveIntro + "12<Esc>", {"--fault=alloc-thumbnails"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  const std::vector<std::string> modes = events_named(run, "mode");
  ASSERT_FALSE(modes.empty());
  EXPECT_EQ(count_of(modes, "mode 101"), 0) << "no farewell";
  EXPECT_EQ(modes.back(), "mode 3");
  EXPECT_EQ(events_named(run, "exit"), std::vector<std::string>{"exit 0"});
}

// One editor case. The keys must end with xmin accepted exactly once, because the test expects the
// Esc that follows to be read in the xmax field.
struct Typed {
  std::string keys;   // typed into the xmin field, Enter included
  // At most 32 characters, since the test pads it with 32 - size() blanks and that unsigned
  // difference would wrap.
  std::string field;  // what the field shows afterwards, from column 37
  int refusals;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Typed;
// failures then name the keys instead of dumping the object's bytes.
void PrintTo(const Typed& t, std::ostream* os) { *os << "keys " << t.keys; }

class Editor : public ::testing::TestWithParam<Typed> {};

TEST_P(Editor, FieldShowsWhatWasAcceptedAndRefusalsRingTwice) {
  const Typed& t = GetParam();
  const RunResult run = scenario::run_headless(kLeaveIntro + t.keys + kQuit);
  ASSERT_EQ(run.status, 0) << run.err;
  // The Esc is read in the xmax field; its screen still shows the xmin field.
  const int xmax_screen = run.screens() - 1;
  EXPECT_EQ(cells(run, xmax_screen, 17, 5, 4), "xmax");
  EXPECT_EQ(cells(run, xmax_screen, 16, 37, 32), t.field + std::string(32 - t.field.size(), ' '));
  EXPECT_EQ(run.out, repeat("\a\a", t.refusals));
  // Each refusal shows its message for a second before the field is asked
  // again: the next key is read 1000 ms after the Enter.
  const std::vector<long> times = key_times(run);
  int seconds = 0;
  // Adds 1 for each gap of exactly 1000 ms. "-<Enter>.<Enter>4<Enter>" has two such gaps, one
  // before the "." and one before the "4". Gaps between all keys count, so any other pause of one
  // second would break the total.
  for (std::size_t i = 1; i < times.size(); ++i) seconds += times[i] - times[i - 1] == 1000;
  EXPECT_EQ(seconds, t.refusals);
}

// 17 characters of number and 10 of " [default]", so 27 of the 32 cells compared.
const std::string kDefault = "0.000000000000000 [default]";

// A refused entry is cleared and the field asked again, which is why those cases carry a second
// Enter: "1.2.3<Enter>" rings and the lone Enter then takes the default. Accepted text stays as
// typed, so "5." is not rewritten as a full number.
INSTANTIATE_TEST_SUITE_P(
    Table, Editor,
    ::testing::Values(Typed{"<Enter>", kDefault, 0}, Typed{"5.<Enter>", "5.", 0},
                      Typed{".5<Enter>", ".5", 0}, Typed{"-2.25<Enter>", "-2.25", 0},
                      Typed{"1.2.3<Enter><Enter>", kDefault, 1},
                      Typed{"3-<Enter><Enter>", kDefault, 1},
                      Typed{"+-1<Enter><Enter>", kDefault, 1},
                      Typed{"-<Enter><Enter>", kDefault, 1}, Typed{".<Enter><Enter>", kDefault, 1},
                      Typed{"-<Enter>.<Enter>4<Enter>", "4", 2},
                      // Letters, blanks, an exponent, arrow and function keys
                      // are ignored without echo.
                      Typed{"a1 b<Up>e2<F1><F10><Left><Home><Del>3<Enter>", "123", 0},
                      // The fifteenth character is ignored.
                      Typed{"123456789012345<Enter>", "12345678901234", 0},
                      // Erased to empty: the default again.
                      Typed{"12<Bksp><Bksp><Enter>", "0.000000000000000 [default]", 0},
                      Typed{"12<Bksp>5<Enter>", "15", 0}));

// One case of the range rules, in field order: xmin, xmax, ymin, ymax, h, p, iterations.
struct Corrected {
  // Plain characters without the Enter, which the test adds. A named key such as "<Bksp>" would
  // spoil the screen count, as it is six characters but one read.
  std::string typed[7];
  std::string shown[7];  // the defaults of the second pass
};

void PrintTo(const Corrected& c, std::ostream* os) {
  for (const std::string& t : c.typed) *os << "[" << t << "]";
}

class RangeRules : public ::testing::TestWithParam<Corrected> {};

TEST_P(RangeRules, SecondPassOffersTheCorrectedValues) {
  const Corrected& c = GetParam();
  std::string keys = kLeaveIntro;
  for (const std::string& t : c.typed) keys += t + "<Enter>";
  // The first "n" makes the program offer its corrected values as new defaults. Seven bare Enters
  // then step through them, giving one screen per field, and the second "n" returns to a field
  // where Esc can quit.
  keys += "n" + kAcceptForm.substr(0, 7 * 7) + "n" + kQuit;
  const RunResult run = scenario::run_headless(keys);
  ASSERT_EQ(run.status, 0) << run.err;
  int screen = kFirstForm;
  // Each character and each Enter is one read. In the last case six empty fields and "3000" make
  // 11 reads, so 2 + 11 is screen 13, the confirmation, and the second pass starts on screen 14.
  for (const std::string& t : c.typed) screen += int(t.size()) + 1;
  ++screen;  // the "OK?" answer
  for (int i = 0; i < 7; ++i) {
    const std::string want = c.shown[i] + " [default]  ";
    EXPECT_EQ(cells(run, screen + i, 16 + i, 37, int(want.size())), want) << i;
  }
}

// Values are first brought into range, then equal bounds are parted: xmin and xmax of 9 both
// become 8, and xmax moves up by 0.00000001. Reversed bounds stay as they are, as 6 and 0 show. h
// and p are kept 0.00000001 inside 0 and 1; iterations lose their fraction, 2.9 becoming 2, and
// stay within 1 and 2048.
INSTANTIATE_TEST_SUITE_P(
    Table, RangeRules,
    ::testing::Values(Corrected{{"9", "9", "-7", "7", "0", "5", "99999999999999"},
                                {"8.000000000000000", "8.000000010000001", "-6.000000000000000",
                                 "6.000000000000000", "0.000000010000000", "0.999999990000000",
                                 "2048.000000000000000"}},
                      Corrected{{"6", "0", "3", "3", "-1", "1", "2.9"},
                                {"6.000000000000000", "0.000000000000000", "3.000000000000000",
                                 "3.000000010000000", "0.000000010000000", "0.999999990000000",
                                 "2.000000000000000"}},
                      Corrected{{"", "", "", "", "", "", "-99999999999999"},
                                {"0.000000000000000", "6.000000000000000", "0.000000000000000",
                                 "4.500000000000000", "0.500000000000000", "0.500000000000000",
                                 "1.000000000000000"}},
                      Corrected{{"", "", "", "", "", "", "0"},
                                {"0.000000000000000", "6.000000000000000", "0.000000000000000",
                                 "4.500000000000000", "0.500000000000000", "0.500000000000000",
                                 "1.000000000000000"}},
                      Corrected{{"", "", "", "", "", "", "3000"},
                                {"0.000000000000000", "6.000000000000000", "0.000000000000000",
                                 "4.500000000000000", "0.500000000000000", "0.500000000000000",
                                 "2048.000000000000000"}}));

TEST(Menu, OnlyFourSchemesWith256ColoursAndEBeeps) {
  const RunResult run = scenario::run_headless(
      kLeaveIntro + kAcceptForm + "eEC" + kAfterMenu256 + "x" + "<wait:100>x" + kQuit,
      {"--adapter=vga256"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The form's eight reads take screens 2 to 9, so the menu is screen 10.
  const int menu = kFirstForm + kFormReads;
  EXPECT_EQ(cells(run, menu, 15, 5, 45), "d: standard HSV scheme (adapted from POV-Ray)");
  // Row 16 is where the true-colour line would stand; here it is blank inside the frame.
  EXPECT_EQ(cells(run, menu, 16, 1, 80), "  ║" + std::string(74, ' ') + "║  ");
  EXPECT_EQ(cells(run, menu, 17, 1, 80), "  ╚" + repeat("═", 74) + "╝  ");
  EXPECT_EQ(attribute(run, menu, 12, 5), "2E");
  // Two beeps of half a second, then the choice: a second later mode 101h.
  const std::vector<std::string> tones = events_named(run, "tone");
  EXPECT_EQ(count_of(tones, "tone 40"), 2);
  long c_time = -1, mode_time = -1;
  for (const std::string& line : run.event_lines()) {
    std::istringstream in(line);
    long t = 0;
    std::string event, arg;
    in >> t >> event >> arg;
    if (event == "key" && arg == "67") c_time = t;
    // Code 67 is the capital C, so both cases of a letter choose a scheme. Just the first mode 101
    // after it is kept, because the farewell sets that mode again later.
    if (event == "mode" && arg == "101" && c_time >= 0 && mode_time < 0) mode_time = t;
  }
  ASSERT_GE(c_time, 0);
  EXPECT_EQ(mode_time - c_time, 1000);
  expect_column_80_untouched(run);
}

TEST(Menu, TrueColourLineIsOfferedWhenTheAdapterHasIt) {
  const RunResult run = scenario::run_headless(kLeaveIntro + kAcceptForm + "b" + kAfterMenu256 +
                                               "x" + "<wait:100>x" + kQuit);
  ASSERT_EQ(run.status, 0) << run.err;
  const int menu = kFirstForm + kFormReads;
  EXPECT_EQ(cells(run, menu, 9, 1, 80), "  ╔" + repeat("═", 35) + "╡¥╞" + repeat("═", 36) + "╗  ");
  EXPECT_EQ(cells(run, menu, 10, 14, 54), "Select a coloring scheme; a - d are 256-color options:");
  EXPECT_EQ(cells(run, menu, 11, 1, 80), "  ╟" + repeat("─", 74) + "╢  ");
  EXPECT_EQ(cells(run, menu, 16, 3, 23), "║ e: 24-bit true-color ");
  EXPECT_EQ(count_of(events_named(run, "mode"), "mode 101"), 2) << "the picture and the farewell";
}

TEST(Summary, ListsTheParametersAndTheChannelOffsetsAtColumn40) {
  const std::string form = "-1.5<Enter>2<Enter><Enter>3<Enter>.739<Enter>.739<Enter>40<Enter>y";
  const RunResult run = scenario::run_headless(kLeaveIntro + form + "e" + "20x" + kAfterTrueColour +
                                               "x" + "<wait:100>x" + kQuit);
  ASSERT_EQ(run.status, 0) << run.err;
  // Counted from the end, so the number of keys typed into the form does not matter.
  const int summary = run.screens() - 2;  // then the next form's Esc, the farewell
  // The channel keys "20x" set blue to 2 and green to 0; red shows 1, the index left over. Values
  // start with a minus sign or a blank, so the digits line up.
  const struct {
    const char* label;
    const char* value;
  } lines[10] = {
      {"xmin ==========>", "-1.50000000000000"},
      {"xmax ==========>", " 2.00000000000000"},
      {"ymin ==========>", " 0.00000000000000"},
      {"ymax ==========>", " 3.00000000000000"},
      {"h =============>", " 0.73900000000000"},
      {"p =============>", " 0.73900000000000"},
      {"iterations ====>", " 40"},
      {"blue index ====>", " 2"},
      {"green index ===>", " 0"},
      {"red index =====>", " 1"},
  };
  EXPECT_EQ(cells(run, summary, 7, 20, 41), " ╔" + repeat("═", 37) + "╗ ");
  EXPECT_EQ(cells(run, summary, 18, 20, 41), " ╚" + repeat("═", 37) + "╝ ");
  for (int i = 0; i < 10; ++i) {
    const std::string v = lines[i].value;
    // Two cells of margin and frame, a blank, a 16-character label and another blank fill columns
    // 20 to 39, which puts the value at column 40. Padded to 19 cells it brings the row to the 41
    // compared.
    EXPECT_EQ(cells(run, summary, 8 + i, 20, 41), " ║ " + std::string(lines[i].label) + " " + v +
                                                      std::string(19 - v.size(), ' ') + "║ ")
        << i;
    EXPECT_EQ(attribute(run, summary, 8 + i, 40), "1D");
  }
  expect_column_80_untouched(run);
}

}  // namespace
