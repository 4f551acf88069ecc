// The summary screen after a picture.
#include <gtest/gtest.h>

#include <string>

#include "screens/screens.hpp"
#include "support/text_screen_fixture.hpp"
#include "video/display.hpp"

namespace text_test {
namespace {

// Light magenta (13) on blue (1).
constexpr uint8_t kMagentaOnBlue = 0x1D;

class SummaryTest : public TextScreenTest {
 protected:
  // Shows the summary for the given values and leaves with a single key, so at_key[0] is the
  // finished screen. The function returns void because the ASSERT macros need that; when one fails
  // it leaves this helper, not the calling test. The offsets are passed in the order of their
  // rows: blue, green, red.
  void summary(const FractalParams& p, int16_t blue, int16_t green, int16_t red) {
    start_text("default", "x");
    app_state.params = p;
    display_info.blue_out = blue;
    display_info.green_out = green;
    display_info.red_out = red;
    ASSERT_EQ(run([] { summary_screen(); }), -1);
    EXPECT_TRUE(shots.keys.empty()) << "one key leaves";
    ASSERT_EQ(shots.at_key.size(), 1u);
  }
  // The inside of the box from column 23 to 58 on `row`.
  std::string inside(int row) const { return shots.at_key[0].text(23, row, 36); }
};

// Fills with blanks up to n characters. The text must not be longer than n, since the unsigned
// difference would wrap round to a huge count.
std::string pad(const std::string& s, size_t n) { return s + std::string(n - s.size(), ' '); }

TEST_F(SummaryTest, TwelveLinesWithTheValuesAtColumn40) {
  // The six reals are given in the order of rows 8 to 13 and 256 is the iterations; the offsets 0,
  // 1, 2 differ so that swapped rows would show.
  summary(FractalParams{-2.5, 6, 0, 4.5, 0.739, 0.99999999, 256}, 0, 1, 2);
  const TextShot& s = shots.at_key[0];
  EXPECT_EQ(s.text(20, 7, 41), " \xC9" + std::string(37, '\xCD') + "\xBB ");
  EXPECT_EQ(s.text(20, 18, 41), " \xC8" + std::string(37, '\xCD') + "\xBC ");
  // Ten lines of values, which with the top and bottom borders in rows 7 and 18 make the twelve.
  const struct {
    const char* label;
    const char* value;
  } lines[10] = {
      {"xmin ==========>", "-2.50000000000000"},
      {"xmax ==========>", " 6.00000000000000"},
      {"ymin ==========>", " 0.00000000000000"},
      {"ymax ==========>", " 4.50000000000000"},
      {"h =============>", " 0.73900000000000"},
      {"p =============>", " 0.99999999000000"},
      {"iterations ====>", " 256"},
      {"blue index ====>", " 0"},
      {"green index ===>", " 1"},
      {"red index =====>", " 2"},
  };
  for (int i = 0; i < 10; ++i) {
    const int row = 8 + i;
    // The four pieces cover the box without a gap: columns 20-22, label and blank 23-39, value
    // 40-58, border and margin 59-60.
    EXPECT_EQ(s.text(20, row, 3), " \xBA ") << row;
    EXPECT_EQ(s.text(23, row, 17), std::string(lines[i].label) + " ") << row;
    EXPECT_EQ(s.text(40, row, 19), pad(lines[i].value, 19)) << row;
    EXPECT_EQ(s.text(59, row, 2), "\xBA ") << row;
  }
  for (int row = 1; row <= 25; ++row) {
    const bool boxed = row >= 7 && row <= 18;
    for (int col = 1; col <= 80; ++col) {
      // The box colours include a blank margin in columns 20 and 60, outside the border characters
      // in 21 and 59.
      const bool in_box = boxed && col >= 20 && col <= 60;
      ASSERT_EQ(s.attr(col, row), in_box ? kMagentaOnBlue : 0x07) << col << "," << row;
      if (!in_box) {
        ASSERT_EQ(s.text(col, row, 1), " ") << col << "," << row;
      }
    }
  }
  EXPECT_FALSE(machine->text().cursor_visible());
}

TEST_F(SummaryTest, SignsLineUpAndOffsetsAreShownWhateverTheScheme) {
  app_state.scheme = SCHEME_HSV;
  summary(FractalParams{-8, 8, -6, 6, 1e-8, 0.5, 2048}, 2, 0, 1);
  // The inside starts at column 23, so offset 17 is column 40 and 19 columns remain. A value that
  // is not negative has a blank where the minus sign would be, which keeps the decimal points in
  // line.
  EXPECT_EQ(inside(8).substr(17), pad("-8.00000000000000", 19));
  EXPECT_EQ(inside(9).substr(17), pad(" 8.00000000000000", 19));
  EXPECT_EQ(inside(10).substr(17), pad("-6.00000000000000", 19));
  // Even 1e-8 is written out with 14 decimals, not with an exponent.
  EXPECT_EQ(inside(12).substr(17), pad(" 0.00000001000000", 19));
  EXPECT_EQ(inside(14).substr(17), pad(" 2048", 19));
  EXPECT_EQ(inside(15).substr(17), pad(" 2", 19));
  EXPECT_EQ(inside(16).substr(17), pad(" 0", 19));
  EXPECT_EQ(inside(17).substr(17), pad(" 1", 19));
}

}  // namespace
}  // namespace text_test
