// The console, keyboard, speaker and delay operations on the machine: where
// text lands and in which colours, that nothing scrolls, how keys are read
// and tested for, and the virtual times of tones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/console.hpp"
#include "pc/machine.hpp"
#include "support/machine_fixture.hpp"

namespace {

// Sets the machine to text mode with grey on black, calls the console functions and reads the
// outcome back from the screen cells, the fake host's log and the virtual clock. The console
// functions count columns and rows from 1 while the helpers here count from 0, so what is printed
// after console_goto(10, 5) is looked for at column 9 of row 4. SetUp gives both colours
// explicitly, so a test does not depend on what an earlier one left.
class ConsoleTest : public test_support::MachineTest {
 protected:
  void SetUp() override {
    start("default");
    host.key_delay_us = 50'000;  // each key comes 50 ms after the wait
    text_mode();
    console_set_color(7);
    console_set_background(0);
  }
  // AH = 0 is the BIOS call that sets a mode and AL = 3 is 80x25 colour text. It is separate from
  // SetUp so that a test can set the mode again halfway through.
  void text_mode() {
    pc::Regs r;
    r.ax = 0x0003;
    pc::int10(r);
  }
  // Nothing is clipped here: from + count has to stay within the 80 cells of the row.
  std::string row_text(int row, int from = 0, int count = pc::kTextColumns) const {
    std::string s;
    for (int c = from; c < from + count; ++c) s += char(machine->text().cell(c, row).character);
    return s;
  }
  uint8_t attr(int column, int row) const { return machine->text().cell(column, row).attribute; }
  std::pair<int, int> cursor() const {
    return {machine->text().cursor_column(), machine->text().cursor_row()};
  }
};

TEST_F(ConsoleTest, AFramedLineAtColumnTwoRowTwoLandsInItsCells) {
  // A 78-cell frame top, double lines, blinking yellow on blue.
  std::string top(78, '\xCD');
  top.front() = '\xC9';
  top.back() = '\xBB';
  console_set_background(1);
  // 142 is 128 + 14: the blink bit comes in with the text colour, not with the background.
  console_set_color(142);
  console_goto(2, 2);
  console_print("%s", top.c_str());
  EXPECT_EQ(row_text(1, 1, 78), top);
  for (int c = 1; c <= 78; ++c) ASSERT_EQ(attr(c, 1), 0x9E) << c;  // blink | bg 1 | fg 14
  // Column 1 and column 80 of that row, and the rows around, are untouched.
  EXPECT_EQ(row_text(1, 0, 1), " ");
  EXPECT_EQ(row_text(1, 79, 1), " ");
  EXPECT_EQ(attr(0, 1), 0x07);
  EXPECT_EQ(attr(79, 1), 0x07);
  EXPECT_EQ(row_text(0), std::string(80, ' '));
  EXPECT_EQ(row_text(2), std::string(80, ' '));
  EXPECT_EQ(cursor(), std::make_pair(79, 1));  // just after the frame, still in row 2
}

TEST_F(ConsoleTest, TheCursorAdvancesByTheCharactersWritten) {
  console_goto(10, 5);
  console_print("x=%d;", 1234);
  // The seven characters of "x=1234;" start at cell 9, so the cursor ends at 9 + 7 = 16.
  EXPECT_EQ(cursor(), std::make_pair(16, 4));
  console_set_color(13);
  console_print("%s", "ab");
  EXPECT_EQ(row_text(4, 9, 9), "x=1234;ab");
  // A new colour applies only to what is printed after it: the semicolon in cell 15 stays grey and
  // the "a" in cell 16 takes 13.
  EXPECT_EQ(attr(15, 4), 0x07);
  EXPECT_EQ(attr(16, 4), 0x0D);
  console_print("%s", "");  // nothing written, nothing moves
  EXPECT_EQ(cursor(), std::make_pair(18, 4));
}

TEST_F(ConsoleTest, TextRunsOnIntoTheNextRowButNeverScrolls) {
  console_goto(78, 3);
  console_print("ABCDE");
  EXPECT_EQ(row_text(2, 77, 3), "ABC");
  EXPECT_EQ(row_text(3, 0, 2), "DE");

  console_goto(1, 1);
  console_print("top");
  // Column 76 leaves five cells, 75 to 79, for ten characters.
  console_goto(76, 25);
  console_print("0123456789");
  EXPECT_EQ(row_text(24, 75, 5), "01234");  // the rest has no cell to go to
  EXPECT_EQ(row_text(0, 0, 3), "top");      // nothing moved up
  // The cursor is reported on the last cell although the text has run past it, so the next print
  // must not overwrite the "4" that stands there.
  EXPECT_EQ(cursor(), std::make_pair(79, 24));
  console_print("more");
  EXPECT_EQ(row_text(24, 75, 5), "01234");
  EXPECT_EQ(row_text(0, 0, 3), "top");
  // A whole screen and more in one call fills the cells from the cursor on.
  console_goto(1, 1);
  // The screen has 80 x 25 = 2000 cells, so the last 100 characters have nowhere to go.
  console_print("%s", std::string(2100, 'w').c_str());
  for (int r = 0; r < pc::kTextRows; ++r) ASSERT_EQ(row_text(r), std::string(80, 'w')) << r;
}

TEST_F(ConsoleTest, ClearBlanksInTheBackgroundColourAndHomesTheCursor) {
  console_goto(40, 12);
  console_print("text");
  console_set_background(4);
  console_set_color(13);
  console_clear();
  for (int r = 0; r < pc::kTextRows; ++r) {
    ASSERT_EQ(row_text(r), std::string(80, ' '));
    // The mask keeps the background bits alone, 4 << 4 = 0x40; the text colour of a blank cell is
    // left open.
    for (int c = 0; c < pc::kTextColumns; ++c) ASSERT_EQ(attr(c, r) & 0x70, 0x40);
  }
  EXPECT_EQ(cursor(), std::make_pair(0, 0));
  console_print("L");
  EXPECT_EQ(row_text(0, 0, 1), "L");
  EXPECT_EQ(attr(0, 0), 0x4D);
}

TEST_F(ConsoleTest, ColourArgumentsKeepToTheirBits) {
  struct Case {
    int16_t color, background;
    uint8_t attribute;
  };
  // The attribute is the colour's blink bit and low four bits with the background in bits 4 to 6:
  // 142 on 4 gives 0x80 + 0x40 + 0x0E = 0xCE.
  const Case cases[] = {{7, 0, 0x07},   {15, 7, 0x7F}, {142, 4, 0xCE},
                        {143, 0, 0x8F}, {11, 1, 0x1B}, {0, 0, 0x00}};
  for (const Case& c : cases) {
    console_set_color(c.color);
    console_set_background(c.background);
    console_goto(1, 1);
    console_print("#");
    EXPECT_EQ(attr(0, 0), c.attribute) << c.color << "/" << c.background;
  }
}

TEST_F(ConsoleTest, GotoOutsideTheScreenHoldsToItsEdge) {
  struct Case {
    int16_t column, row;
    int want_column, want_row;  // 0-based cell
  };
  // Column and row are held separately: -5, 3 keeps its row and becomes cell 0, 2, while 300, -1
  // is held on both sides.
  const Case cases[] = {{1, 1, 0, 0},  {80, 25, 79, 24}, {0, 0, 0, 0},
                        {-5, 3, 0, 2}, {81, 26, 79, 24}, {300, -1, 79, 0}};
  for (const Case& c : cases) {
    console_goto(c.column, c.row);
    EXPECT_EQ(cursor(), std::make_pair(c.want_column, c.want_row)) << c.column << "," << c.row;
    // Printing shows that the text really goes where the cursor is reported, also right after a
    // print into the last cell.
    console_print("*");
    EXPECT_EQ(machine->text().cell(c.want_column, c.want_row).character, '*');
  }
}

TEST_F(ConsoleTest, AfterAModeSetPrintingStartsAtTheTopLeft) {
  console_goto(30, 20);
  console_print("before");
  text_mode();
  console_print("after");
  EXPECT_EQ(row_text(0, 0, 5), "after");
  // The mode set has to blank the old text too, which stood at cell 29 of row 19.
  EXPECT_EQ(row_text(19, 29, 6), "      ");
}

TEST_F(ConsoleTest, CursorHiddenOrNormal) {
  console_set_cursor(CURSOR_HIDDEN);
  EXPECT_FALSE(machine->text().cursor_visible());
  console_set_cursor(CURSOR_NORMAL);
  EXPECT_TRUE(machine->text().cursor_visible());
}

TEST_F(ConsoleTest, KeyWaitingDoesNotConsume) {
  EXPECT_EQ(key_waiting(), 0);
  machine->keyboard().push('7');
  for (int i = 0; i < 3; ++i) EXPECT_NE(key_waiting(), 0);
  // One poll for the call on the empty keyboard and three from the loop.
  EXPECT_EQ(host.key_polls, 4);
  EXPECT_EQ(read_key(), '7');
  EXPECT_EQ(key_waiting(), 0);
  EXPECT_EQ(machine->clock().now_ms(), 0u);  // no time passed
}

TEST_F(ConsoleTest, ReadKeyWaitsOnVirtualTimeAndReturnsEveryByte) {
  host.keys = {13};
  // The arrow key is already in the buffer, while the 13 in host.keys comes only once the program
  // waits. An extended key reads as two bytes, 0 and then its scan code 0x48, and neither takes
  // any time.
  machine->keyboard().push_extended(pc::scan::Up);
  EXPECT_EQ(read_key(), 0);
  EXPECT_EQ(read_key(), 0x48);
  EXPECT_EQ(machine->clock().now_ms(), 0u);
  EXPECT_EQ(read_key(), 13);  // waited for
  EXPECT_EQ(machine->clock().now_ms(), 50u);
  machine->keyboard().push(255);
  // Passed through a signed char, 255 would come back as -1.
  EXPECT_EQ(read_key(), 255);  // codes are 0-255, never negative
  EXPECT_EQ(host.timed,
            (std::vector<std::string>{"0 key 0", "0 key 72", "50 key 13", "50 key 255"}));
}

TEST_F(ConsoleTest, TonesAndWaitsHappenAtTheirVirtualTimes) {
  beep_error();
  for (uint16_t hz : {220, 272, 324, 440}) {
    speaker_on(hz);
    wait_ms(100);
  }
  speaker_off();
  // beep_error() takes 500 ms by itself and ends in silence. The four tones follow without a gap,
  // since speaker_on() replaces the tone that sounds, and the last one lasts until 900.
  EXPECT_EQ(host.timed,
            (std::vector<std::string>{"0 tone 40", "500 silence", "500 tone 220", "600 tone 272",
                                      "700 tone 324", "800 tone 440", "900 silence"}));
  EXPECT_FALSE(machine->speaker().sounding());
}

TEST_F(ConsoleTest, StandardOutputTakesFormattedTextUnchanged) {
  print_stdout("\nVESA BIOS not detected.\n");
  print_stdout("%c%c", 7, 7);
  EXPECT_EQ(machine->stdout_text(), "\nVESA BIOS not detected.\n\a\a");
  // The console is not touched by it.
  EXPECT_EQ(row_text(0), std::string(80, ' '));
}

}  // namespace
