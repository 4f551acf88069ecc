// --speed: its values, and how the pacer spreads the key polls out.
#include "host/common/speed.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Speed, PresetsNumbersAndMax) {
  struct Case {
    const char* text;
    bool ok;
    double rows_per_second;
  };
  for (const Case& c :
       {Case{"max", true, 0}, Case{"386", true, 4}, Case{"486", true, 16},
        Case{"pentium", true, 60}, Case{"1", true, 1}, Case{"240", true, 240},
        Case{"100000", true, 100000}, Case{"0", false, 0}, Case{"100001", false, 0},
        Case{"-5", false, 0}, Case{"+5", false, 0}, Case{"2.5", false, 0}, Case{"", false, 0},
        Case{"Pentium", false, 0}, Case{"486 ", false, 0}, Case{"99999999999", false, 0}}) {
    double rows = -1;
    EXPECT_EQ(host::parse_speed(c.text, &rows), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(rows, c.rows_per_second) << c.text;
    }
  }
  EXPECT_EQ(host::speed_preset_names(), "386, 486, pentium");
}

TEST(PollPacer, MaxNeverWaits) {
  host::PollPacer pacer(0);
  EXPECT_FALSE(pacer.active());
  for (uint64_t t = 0; t < 100; ++t) EXPECT_EQ(pacer.delay_us(t), 0u);
}

TEST(PollPacer, PollsComeOnASchedule) {
  // 100 a second: one each 10 ms. Polls asked for at once wait their turn;
  // a poll that comes late waits less, and the schedule holds.
  host::PollPacer pacer(100);
  EXPECT_EQ(pacer.delay_us(1'000'000), 0u);      // the first sets the schedule: next at 1.010 s
  EXPECT_EQ(pacer.delay_us(1'000'100), 9'900u);  // due at 1.010
  EXPECT_EQ(pacer.delay_us(1'010'500), 9'500u);  // due at 1.020, though the wait overshot
  EXPECT_EQ(pacer.delay_us(1'027'000), 3'000u);  // due at 1.030
  EXPECT_EQ(pacer.delay_us(1'041'000), 0u);      // a little late for 1.040: no wait
  EXPECT_EQ(pacer.delay_us(1'045'000), 5'000u);  // due at 1.050
  // Held up 35 ms (a slow present): the next polls catch up without a wait.
  EXPECT_EQ(pacer.delay_us(1'085'000), 0u);      // was due at 1.060
  EXPECT_EQ(pacer.delay_us(1'085'100), 0u);      // 1.070
  EXPECT_EQ(pacer.delay_us(1'085'200), 0u);      // 1.080
  EXPECT_EQ(pacer.delay_us(1'085'300), 4'700u);  // 1.090
}

TEST(PollPacer, ALongPauseStartsAfresh) {
  // The program waited for a key for a second: the polls after it are not
  // let through at once to catch up.
  host::PollPacer pacer(100);
  pacer.delay_us(0);
  EXPECT_EQ(pacer.delay_us(1'000'000), 0u);
  EXPECT_EQ(pacer.delay_us(1'000'000), 10'000u);
  EXPECT_EQ(pacer.delay_us(1'010'000), 10'000u);
}

TEST(PollPacer, AThousandPollsTakeTheirTime) {
  // Each wait overshoots a little, as a sleep does; the average holds.
  host::PollPacer pacer(250);
  uint64_t now = 0;
  for (int i = 0; i < 1000; ++i) now += pacer.delay_us(now) + 300;
  EXPECT_NEAR(static_cast<double>(now), 4'000'000.0, 4'000.0);
}

}  // namespace
