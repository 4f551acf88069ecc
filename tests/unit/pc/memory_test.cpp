// The real-mode address space as the program sees it: wrap-around, the ROM,
// the text cells and the graphics window at A000h.
#include <gtest/gtest.h>

#include "pc/font_rom.hpp"
#include "pc/machine.hpp"

namespace {

using pc::FarPtr;
using pc::Machine;

TEST(PcMemory, LinearAddressesWrapAtOneMegabyte) {
  struct Case {
    FarPtr p;
    uint32_t linear;
  };
  const Case cases[] = {
      {{0x0000, 0x0000}, 0x00000}, {{0x1234, 0x0010}, 0x12350}, {{0xFFFF, 0x000F}, 0xFFFFF},
      {{0xFFFF, 0x0010}, 0x00000}, {{0xFFFF, 0xFFFF}, 0x0FFEF},
  };
  for (const Case& c : cases) EXPECT_EQ(pc::linear_address(c.p), c.linear) << c.p.segment;
}

TEST(PcMemory, WordReadsWrapInsideTheSegment) {
  Machine m;
  m.poke8({0x2000, 0xFFFF}, 0x34);
  m.poke8({0x2000, 0x0000}, 0x12);
  m.poke8({0x2001, 0x000F}, 0x99);  // the linear byte after 2000:FFFF, not read
  EXPECT_EQ(m.peek16({0x2000, 0xFFFF}), 0x1234);
}

TEST(PcMemory, RomAreaIgnoresWrites) {
  Machine m;
  const FarPtr font_byte{pc::kRomSegment, static_cast<uint16_t>(pc::kFontOffset + 0xC9 * 16 + 6)};
  const uint8_t before = m.peek8(font_byte);
  m.poke8(font_byte, static_cast<uint8_t>(~before));
  m.poke8({0xF000, 0xFFF0}, 0xAB);
  EXPECT_EQ(m.peek8(font_byte), before);
  EXPECT_EQ(m.peek8({0xF000, 0xFFF0}), 0x00);
  // Conventional memory just below still takes writes.
  m.poke8({0x9FFF, 0x000F}, 0xAB);
  EXPECT_EQ(m.peek8({0x9FFF, 0x000F}), 0xAB);
}

TEST(PcMemory, AdapterRomHoldsModeListOemStringAndWindowRoutine) {
  Machine m;
  const auto& modes = m.adapter().profile().modes;
  for (std::size_t i = 0; i < modes.size(); ++i)
    EXPECT_EQ(m.peek16({pc::kRomSegment, static_cast<uint16_t>(pc::kModeListOffset + 2 * i)}),
              modes[i]);
  EXPECT_EQ(
      m.peek16({pc::kRomSegment, static_cast<uint16_t>(pc::kModeListOffset + 2 * modes.size())}),
      0xFFFF);
  EXPECT_NE(m.peek8({pc::kRomSegment, pc::kOemStringOffset}), 0);
  EXPECT_EQ(m.peek8({pc::kRomSegment, pc::kWindowRoutineOffset}), 0xCB);  // RETF
  for (int i = 0; i < 4096; ++i)
    ASSERT_EQ(m.peek8({pc::kRomSegment, static_cast<uint16_t>(pc::kFontOffset + i)}),
              pc::kFontRom[i])
        << i;
}

TEST(PcMemory, TextCellsLiveAtB800AndStayOnScreen) {
  Machine m;
  EXPECT_EQ(m.text().cell(0, 0).character, 0x20);
  EXPECT_EQ(m.text().cell(79, 24).attribute, 0x07);
  m.text().set_cell(79, 24, {0xC9, 0x1E});
  EXPECT_EQ(m.peek8({pc::kTextSegment, 2 * (24 * 80 + 79)}), 0xC9);
  EXPECT_EQ(m.peek8({pc::kTextSegment, 2 * (24 * 80 + 79) + 1}), 0x1E);
  // Outside the 80x25 cells: writes are dropped, reads give a blank cell.
  const int outside[][2] = {{80, 0}, {-1, 0}, {0, 25}, {0, -1}, {1000, 1000}};
  for (const auto& c : outside) {
    m.text().set_cell(c[0], c[1], {'X', 0x4F});
    EXPECT_EQ(m.text().cell(c[0], c[1]).character, 0x20);
  }
  EXPECT_EQ(m.peek8({pc::kTextSegment, 4000}), 0x00);  // first byte after the screen
}

TEST(PcMemory, CursorIsClampedAndShapeBit5Hides) {
  Machine m;
  m.text().set_cursor(200, -3);
  EXPECT_EQ(m.text().cursor_column(), 79);
  EXPECT_EQ(m.text().cursor_row(), 0);
  m.text().set_cursor_shape(0x2607);
  EXPECT_FALSE(m.text().cursor_visible());
  m.text().set_cursor_shape(0x0607);
  EXPECT_TRUE(m.text().cursor_visible());
}

TEST(PcMemory, ProgramDataBlocksArePartitionedZeroedAndBounded) {
  Machine m;
  m.poke8({0x1000, 0x0005}, 0xEE);
  const FarPtr a = m.program_data_block(256);
  const FarPtr b = m.program_data_block(17);
  const FarPtr c = m.program_data_block(1);
  EXPECT_EQ(a.segment, 0x1000);
  EXPECT_EQ(a.offset, 0);
  EXPECT_EQ(m.peek8({0x1000, 0x0005}), 0x00);  // zero-filled
  EXPECT_EQ(b.segment, 0x1010);
  EXPECT_EQ(c.segment, 0x1012);  // 17 bytes take two paragraphs
  // Conventional memory ends at A000h: asking past it ends the run.
  Machine big;
  for (int i = 0; i < 9; ++i) big.program_data_block(0xFFF0);
  EXPECT_THROW(big.program_data_block(0xFFF0), pc::ProgramExit);
}

}  // namespace
