// The frame-line printer at the widest line its comment allows: 76 fill
// characters between the two corners, 80 cells in all (columns and rows of
// console_goto count from 1).
#include <gtest/gtest.h>

#include <string>

#include "pc/machine.hpp"
#include "pc/textmode.hpp"
#include "screens/text_frame.hpp"
#include "support/text_screen_fixture.hpp"

namespace {

class TextFrameTest : public text_test::TextScreenTest {};

TEST_F(TextFrameTest, TheWidestLineFillsTheRowAndNoMore) {
  start_text("default", "");
  pc::Regs regs;
  regs.ax = 0x0003;  // the text screen
  pc::int10(regs);
  print_frame_line(1, 4, kBoxTopLeft, kBoxDoubleHorizontal, 76, kBoxTopRight);
  const pc::TextMode& text = machine->text();
  EXPECT_EQ(text.cell(0, 3).character, ' ');
  EXPECT_EQ(text.cell(1, 3).character, uint8_t(kBoxTopLeft));
  for (int c = 2; c < 78; ++c)
    EXPECT_EQ(text.cell(c, 3).character, uint8_t(kBoxDoubleHorizontal)) << c;
  EXPECT_EQ(text.cell(78, 3).character, uint8_t(kBoxTopRight));
  EXPECT_EQ(text.cell(79, 3).character, ' ');
}

}  // namespace
