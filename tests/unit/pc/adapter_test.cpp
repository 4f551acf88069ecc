// The VGA DAC behind ports 3C7h/3C8h/3C9h and the vertical retrace bit of
// input status port 3DAh, driven by the machine's clock.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "pc/machine.hpp"
#include "support/fake_host.hpp"

namespace {

using pc::Machine;

// Writing an entry number here prepares reads through the data port. Reading it back gives the DAC
// state: the low two bits are 3 after a read index and 0 after a write index.
constexpr uint16_t kDacReadIndex = 0x3C7;
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint16_t kInputStatus = 0x3DA;

// ASSERT_EQ works only in a function returning void, and a failure leaves just this helper: the
// calling test runs on with the failure recorded.
void set_mode(Machine& m, uint16_t mode) {
  pc::Regs r;
  r.ax = 0x4F02;
  r.bx = mode;
  m.int10(r);
  ASSERT_EQ(r.ax, 0x004F);
}

// One index write serves all three values. The DAC steps from red to green to blue by itself, and
// after blue it moves on to the next entry.
void write_entry(Machine& m, uint8_t i, uint8_t r, uint8_t g, uint8_t b) {
  m.outb(kDacWriteIndex, i);
  m.outb(kDacData, r);
  m.outb(kDacData, g);
  m.outb(kDacData, b);
}

// Each inb moves the DAC one channel on, so the reads stay separate statements in red, green, blue
// order.
std::array<uint8_t, 3> read_entry(Machine& m, uint8_t i) {
  m.outb(kDacReadIndex, i);
  const uint8_t r = m.inb(kDacData);
  const uint8_t g = m.inb(kDacData);
  const uint8_t b = m.inb(kDacData);
  return {r, g, b};
}

TEST(PcDac, EveryLevelInEveryChannelOfEveryEntryReadsBack) {
  Machine m;
  set_mode(m, 0x101);
  // Four passes give every entry every one of the 64 levels in each channel.
  for (int pass = 0; pass < 64; pass += 16) {
    for (int i = 0; i < 256; ++i) {
      // The offsets 21 and 42 keep the three channels of an entry different, so swapped channels
      // would show. Entry 50 in pass 16 gets 2, 23 and 44.
      const auto r = static_cast<uint8_t>((i + pass) % 64);
      const auto g = static_cast<uint8_t>((i + pass + 21) % 64);
      const auto b = static_cast<uint8_t>((i + pass + 42) % 64);
      write_entry(m, static_cast<uint8_t>(i), r, g, b);
    }
    // Reading starts only after all 256 entries are written, so a write that spilled into another
    // entry is noticed.
    for (int i = 0; i < 256; ++i) {
      const std::array<uint8_t, 3> want{static_cast<uint8_t>((i + pass) % 64),
                                        static_cast<uint8_t>((i + pass + 21) % 64),
                                        static_cast<uint8_t>((i + pass + 42) % 64)};
      ASSERT_EQ(read_entry(m, static_cast<uint8_t>(i)), want) << "entry " << i;
      // The stored table is compared as well, since matching mistakes in the port's write and read
      // paths would cancel out in read_entry.
      ASSERT_EQ(m.adapter().dac()[static_cast<std::size_t>(i)], want);
    }
  }
}

TEST(PcDac, ValuesAreKeptAsSixBits) {
  Machine m;
  // 40h is the telling value: masking to six bits makes it 0, while clamping to the maximum would
  // make it 63.
  write_entry(m, 9, 0xFF, 0x40, 0x7F);
  EXPECT_EQ(read_entry(m, 9), (std::array<uint8_t, 3>{63, 0, 63}));
}

TEST(PcDac, IndexAdvancesAfterThreeValuesAndWrapsAt256) {
  Machine m;
  m.outb(kDacWriteIndex, 255);
  for (uint8_t v : {1, 2, 3, 4, 5, 6}) m.outb(kDacData, v);  // entries 255, then 0
  EXPECT_EQ(read_entry(m, 255), (std::array<uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(read_entry(m, 0), (std::array<uint8_t, 3>{4, 5, 6}));
  // Reads run on the same way: six reads from 255 give entries 255 and 0.
  m.outb(kDacReadIndex, 255);
  std::vector<uint8_t> got;
  for (int i = 0; i < 6; ++i) got.push_back(m.inb(kDacData));
  EXPECT_EQ(got, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST(PcDac, ANewIndexStartsAtRed) {
  Machine m;
  m.outb(kDacWriteIndex, 7);
  m.outb(kDacData, 10);  // red of 7 only
  // The index write inside write_entry must drop the unfinished triple of entry 7; otherwise 20
  // would be taken as its green.
  write_entry(m, 8, 20, 30, 40);
  EXPECT_EQ(read_entry(m, 8), (std::array<uint8_t, 3>{20, 30, 40}));
  // The same for reads: one value is taken, so the DAC stands at green. Without a restart the next
  // read_entry would begin with 30.
  m.outb(kDacReadIndex, 8);
  (void)m.inb(kDacData);
  EXPECT_EQ(read_entry(m, 8), (std::array<uint8_t, 3>{20, 30, 40}));
  // A value is stored as soon as it is written, without waiting for blue.
  EXPECT_EQ(m.adapter().dac()[7][0], 10);
}

TEST(PcDac, StateRegisterTellsReadFromWrite) {
  Machine m;
  m.outb(kDacReadIndex, 3);
  EXPECT_EQ(m.inb(kDacReadIndex) & 3, 3);
  m.outb(kDacWriteIndex, 4);
  EXPECT_EQ(m.inb(kDacReadIndex) & 3, 0);
  EXPECT_EQ(m.inb(kDacWriteIndex), 4);
}

TEST(PcPorts, PortsWithoutADeviceReadFFAndIgnoreWrites) {
  Machine m;
  // 03C6h and 03DBh are direct neighbours of emulated ports, so a decoder that matches too wide a
  // range fails here.
  for (uint16_t port : {0x0000, 0x0060, 0x03C6, 0x03D4, 0x03DB, 0xFFFF}) {
    m.outb(port, 0x12);
    EXPECT_EQ(m.inb(port), 0xFF) << port;
  }
}

// Counts the retrace starts the farewell animation's wait loop sees in one
// virtual second, and checks each read shows only bit 3.
int retraces_in_one_second(Machine& m) {
  const uint64_t end = m.clock().now_us() + 1'000'000;
  int count = 0;
  uint8_t v = 0;
  // The first inner loop runs out a retrace already in progress and the second waits for the next
  // one to begin, so a single retrace is not counted twice. Both end because a status read moves
  // the clock.
  while (m.clock().now_us() < end) {
    while ((v = m.inb(kInputStatus)) & 0x08) EXPECT_EQ(v, 0x08);
    while (!((v = m.inb(kInputStatus)) & 0x08)) EXPECT_EQ(v, 0x00);
    // The second loop can run past the end of the second; a start seen there belongs to the next
    // one.
    if (m.clock().now_us() < end) ++count;
  }
  return count;
}

TEST(PcRetrace, SeventyHertzInTextModeSixtyInGraphics) {
  struct Case {
    uint16_t mode;  // 3 = text
    int hz;
  };
  const Case cases[] = {{3, 70}, {0x101, 60}, {0x112, 60}, {0x105, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Machine m;
    // A new machine is already in text mode, so mode 3 needs no call.
    if (c.mode != 3) set_mode(m, c.mode);
    const int n = retraces_in_one_second(m);
    // The second may close before its last retrace start is seen, so one fewer than the rate is
    // accepted, but never one more.
    EXPECT_GE(n, c.hz - 1);
    EXPECT_LE(n, c.hz);
  }
}

TEST(PcRetrace, RetraceIsAShortSpanAtAFixedPeriod) {
  for (const uint16_t mode : {uint16_t{3}, uint16_t{0x101}}) {
    SCOPED_TRACE(mode);
    Machine m;
    if (mode != 3) set_mode(m, mode);
    const double period_us = 1e6 / m.adapter().refresh_hz();
    // The moment of the first read that sees the bit set, and of the first
    // that sees it clear again.
    std::vector<uint64_t> starts, ends;
    uint64_t at = 0;
    auto read = [&m, &at] {
      // The time is taken before inb, because the read itself moves the clock.
      at = m.clock().now_us();
      return m.inb(kInputStatus);
    };
    for (int frame = 0; frame < 10; ++frame) {
      while (!(read() & 0x08)) {
      }
      starts.push_back(at);
      while (read() & 0x08) {
      }
      ends.push_back(at);
    }
    for (std::size_t i = 0; i < starts.size(); ++i) {
      const double length = static_cast<double>(ends[i] - starts[i]);
      // At 70 Hz the period is about 14,286 us, so the retrace must last between about 286 and
      // 1,429 us.
      EXPECT_GT(length, period_us * 0.02);
      EXPECT_LT(length, period_us * 0.10);
      if (i > 0) {
        // One microsecond leaves room for a fractional period on a whole-number clock and little
        // else.
        EXPECT_NEAR(static_cast<double>(starts[i] - starts[i - 1]), period_us, 1.0);
      }
    }
  }
}

TEST(PcRetrace, StatusReadsPumpTheHostAndKeepVirtualTimeMoving) {
  Machine m;
  test_support::FakeHost host;
  m.attach_host(&host);
  uint64_t last = m.clock().now_us();
  for (int i = 0; i < 20; ++i) {
    (void)m.inb(kInputStatus);
    // The time must strictly grow: a program polling this port in a loop would otherwise wait for
    // ever.
    EXPECT_GT(m.clock().now_us(), last);
    last = m.clock().now_us();
  }
  EXPECT_EQ(host.port_polls, 20);
  EXPECT_EQ(host.key_polls, 0);
  // DAC ports take no time.
  (void)m.inb(kDacData);
  EXPECT_EQ(m.clock().now_us(), last);
}

TEST(PcRetrace, TheBitFollowsTheClock) {
  Machine m;
  pc::Adapter& a = m.adapter();
  // Text mode: 70 Hz, the retrace is the end of each 14,286 us frame.
  EXPECT_FALSE(a.in_retrace(0));
  // 13,000 is still before the retrace, 14,000 lies in the last 286 us of the frame, and 14,300 is
  // already 14 us into the next frame.
  EXPECT_FALSE(a.in_retrace(13'000));
  EXPECT_TRUE(a.in_retrace(14'000));
  EXPECT_FALSE(a.in_retrace(14'300));
  // An edge is the first microsecond with the new state, so the state is checked on it and one
  // microsecond before.
  const uint64_t edge = a.next_retrace_edge_us(0);
  EXPECT_TRUE(a.in_retrace(edge));
  EXPECT_FALSE(a.in_retrace(edge - 1));
  // Asked from the edge itself, the function must answer the following change and not the same
  // edge again.
  const uint64_t back = a.next_retrace_edge_us(edge);
  EXPECT_FALSE(a.in_retrace(back));
  EXPECT_TRUE(a.in_retrace(back - 1));
}

}  // namespace
