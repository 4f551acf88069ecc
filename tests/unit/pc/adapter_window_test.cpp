// The banked graphics window at A000h and the window routine in adapter ROM.
#include <gtest/gtest.h>

#include <string>

#include "pc/machine.hpp"

namespace {

using pc::FarPtr;
using pc::Machine;
using pc::Regs;

// far_call finds the routine by its address, not by a name or number.
constexpr FarPtr kWindowRoutine{pc::kRomSegment, pc::kWindowRoutineOffset};

// The window number is eight bits wide, so it fills BL alone and cannot turn the call into a "get"
// through BH.
void move_window(Machine& m, uint8_t window, uint16_t position) {
  Regs r;
  r.bx = window;  // BH = 00h: set position
  r.dx = position;
  m.far_call(kWindowRoutine, r);
}

// EXPECT_EQ is used because ASSERT_EQ does not compile in a function that returns a value.
Machine& in_mode(Machine& m, uint16_t mode) {
  Regs r;
  r.ax = 0x4F02;
  r.bx = mode;
  m.int10(r);
  EXPECT_EQ(r.ax, 0x004F);
  return m;
}

// Mode 112h, 1920 bytes a line: pixel (0, 35) is at address 67,200, in bank 1
// at offset 1,664; the window position for bank 1 depends on granularity.
TEST(PcWindow, PositionsInGranularityUnitsReachTheRightBytes) {
  struct Case {
    const char* profile;
    uint16_t position_of_bank1;
  };
  // Both positions mean byte 65,536: 1 x 64 KB or 16 x 4 KB. Adding offset 1,664 gives 67,200.
  const Case cases[] = {{"default", 1}, {"gran4k", 16}};
  for (const Case& c : cases) {
    Machine m(pc::adapter_profile(c.profile));
    in_mode(m, 0x112);
    move_window(m, 0, c.position_of_bank1);
    m.poke8({0xA000, 1664}, 0x5A);
    EXPECT_EQ(m.adapter().vram()[67200], 0x5A) << c.profile;
    EXPECT_EQ(m.peek8({0xA000, 1664}), 0x5A) << c.profile;
    // The size is asserted first because the next line indexes the record.
    ASSERT_EQ(m.adapter().window_calls().size(), 1u);
    EXPECT_EQ(m.adapter().window_calls()[0].position, c.position_of_bank1);
  }
}

TEST(PcWindow, FourKilobyteWindowCoversOnlyItsOwnBytes) {
  Machine m(pc::adapter_profile("win4k"));
  in_mode(m, 0x101);
  move_window(m, 0, 3);  // 3 x 4 KB
  // The last byte of the window: 12,288 + 4,095 = 16,383 in video memory.
  m.poke8({0xA000, 0x0FFF}, 0x11);
  EXPECT_EQ(m.adapter().vram()[3 * 4096 + 0xFFF], 0x11);
  // A000:1000 lies past the 4 KB window: nothing there.
  m.poke8({0xA000, 0x1000}, 0x22);
  // Byte 16,384 is the very next one. It still holds the 0 left by the mode set, so the write was
  // dropped and not carried on.
  EXPECT_EQ(m.adapter().vram()[4 * 4096], 0x00);
  EXPECT_EQ(m.peek8({0xA000, 0x1000}), 0xFF);
}

TEST(PcWindow, PixelStraddlingTheWindowEndIsStoredWithoutASeam) {
  struct Case {
    const char* profile;
    uint16_t position;
    uint32_t window_bytes;
  };
  const Case cases[] = {{"default", 0, 65536}, {"gran4k", 16, 65536}, {"win4k", 5, 4096}};
  for (const Case& c : cases) {
    Machine m(pc::adapter_profile(c.profile));
    in_mode(m, 0x112);
    move_window(m, 0, c.position);
    // The window start in video memory: 0 for default, 16 x 4,096 = 65,536 for gran4k and 5 x
    // 4,096 = 20,480 for win4k.
    const uint32_t base = c.position * m.adapter().granularity_bytes();
    const uint32_t last = c.window_bytes - 1;
    // The free window functions take no machine and work on the installed one. It is taken out
    // again below, before m goes out of scope at the end of the round.
    pc::install_machine(&m);
    // Three bytes like those of a 24-bit pixel, the first on the window's last byte. For win4k
    // they land at 24,575, 24,576 and 24,577.
    pc::window_write(last, 0xB0);
    pc::window_write(last + 1, 0xB1);
    pc::window_write(last + 2, 0xB2);
    EXPECT_EQ(m.adapter().vram()[base + last], 0xB0) << c.profile;
    EXPECT_EQ(m.adapter().vram()[base + last + 1], 0xB1) << c.profile;
    EXPECT_EQ(m.adapter().vram()[base + last + 2], 0xB2) << c.profile;
    EXPECT_EQ(pc::window_read(last + 2), 0xB2) << c.profile;
    pc::install_machine(nullptr);
  }
}

TEST(PcWindow, PastVideoMemoryReadsGiveFFAndWritesVanish) {
  Machine m(pc::adapter_profile("vga256"));  // 14 x 64 KB
  in_mode(m, 0x101);
  // A copy, not a reference, so the final comparison can find a stray write anywhere in video
  // memory.
  const auto vram_before = m.adapter().vram();
  move_window(m, 0, 13);  // the last bank
  // 13 x 65,536 + 65,535 = 917,503, the last of the 917,504 bytes.
  m.adapter().window_write(65535, 0x77);
  EXPECT_EQ(m.adapter().vram().back(), 0x77);
  m.adapter().window_write(65536, 0x77);
  // Added to the bank start 851,968 in 32 bits, this offset would wrap round to 851,967, a valid
  // byte. The sum must not be allowed to do that.
  m.adapter().window_write(0xFFFFFFFFu, 0x77);
  EXPECT_EQ(m.adapter().window_read(65536), 0xFF);
  // Here the position itself lies far past the memory, so even offset 0 has nothing behind it.
  move_window(m, 0, 0xFFFF);
  m.poke8({0xA000, 0xFFFF}, 0x66);
  EXPECT_EQ(m.peek8({0xA000, 0}), 0xFF);
  auto expected = vram_before;
  expected.back() = 0x77;
  EXPECT_EQ(m.adapter().vram(), expected);
}

TEST(PcWindow, RoutineMovesEitherWindowAndAnswersItsPosition) {
  Machine m;
  // Window B is set first and A second, so a routine that kept one shared position would answer 2
  // for both.
  move_window(m, 1, 7);
  move_window(m, 0, 2);
  EXPECT_EQ(m.adapter().window_position(0), 2);
  EXPECT_EQ(m.adapter().window_position(1), 7);
  Regs r;
  r.bx = 0x0101;  // BH = 01h: get, BL = window B
  m.far_call(kWindowRoutine, r);
  EXPECT_EQ(r.dx, 7);
  // Still two records: the "get" call above is not recorded.
  ASSERT_EQ(m.adapter().window_calls().size(), 2u);
  EXPECT_EQ(m.adapter().window_calls()[0].window, 1);
  EXPECT_EQ(m.adapter().window_calls()[1].window, 0);
  EXPECT_EQ(m.adapter().window_calls()[1].position, 2);
}

TEST(PcWindow, TheRecordOfWindowCallsStaysBounded) {
  Machine m;
  const std::size_t kept = pc::Adapter::kWindowCallsKept;
  for (std::size_t i = 0; i < kept * 3 + 5; ++i) move_window(m, 0, static_cast<uint16_t>(i));
  const auto& calls = m.adapter().window_calls();
  EXPECT_LE(calls.size(), kept);
  // The lower bound lets old calls be dropped in batches, as long as a good part of the recent
  // ones stays.
  EXPECT_GE(calls.size(), kept / 2);
  // The loop counts from 0, so the last of kept * 3 + 5 calls has position kept * 3 + 4, cut to 16
  // bits as in the call.
  EXPECT_EQ(calls.back().position, static_cast<uint16_t>(kept * 3 + 4));
  EXPECT_EQ(m.adapter().window_position(0), static_cast<uint16_t>(kept * 3 + 4));
}

TEST(PcWindow, FarCallWithoutCodeEndsTheRun) {
  Machine m;
  Regs r;
  // The exception is caught by hand because its status and message are checked too; FAIL is
  // reached only if far_call returns.
  try {
    m.far_call({0xC000, 0x0081}, r);
    FAIL() << "no exit";
  } catch (const pc::ProgramExit& e) {
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message, "machine: far call to an address without code: C000:0081");
  }
  EXPECT_THROW(m.far_call({0x0000, 0x0000}, r), pc::ProgramExit);
  // Another segment:offset for the same linear address is the same routine.
  r.bx = 0;
  r.dx = 4;
  // C008h x 16 + 0 = C0080h, one byte below the C000:0081 that was refused above.
  m.far_call({0xC008, 0x0000}, r);
  EXPECT_EQ(m.adapter().window_position(0), 4);
}

}  // namespace
