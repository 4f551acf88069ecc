// --speed: its values, and how the pacer spreads a picture's work out.
#include "host/common/speed.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Speed, PresetsNumbersAndMax) {
  struct Case {
    const char* text;
    bool ok;
    double rows_per_second;  // of the start-up picture: 640 pixels at 256 iterations
  };
  for (const Case& c :
       {Case{"max", true, 0}, Case{"386", true, 4}, Case{"486", true, 16},
        Case{"pentium", true, 60}, Case{"1", true, 1}, Case{"240", true, 240},
        Case{"100000", true, 100000}, Case{"0", false, 0}, Case{"100001", false, 0},
        Case{"-5", false, 0}, Case{"+5", false, 0}, Case{"2.5", false, 0}, Case{"", false, 0},
        Case{"Pentium", false, 0}, Case{"486 ", false, 0}, Case{"99999999999", false, 0}}) {
    double per_second = -1;
    EXPECT_EQ(host::parse_speed(c.text, &per_second), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(per_second, c.rows_per_second * 640 * 256) << c.text;
    }
  }
  EXPECT_EQ(host::speed_preset_names(), "386, 486, pentium");
}

TEST(WorkPacer, MaxNeverWaits) {
  host::WorkPacer pacer(0);
  EXPECT_FALSE(pacer.active());
  for (uint64_t t = 0; t < 100; ++t) EXPECT_EQ(pacer.delay_us(t, 640 * 256), 0u);
}

TEST(WorkPacer, EachRowTakesTheTimeOfItsWork) {
  // 1000 pixel iterations a second: a row of 80 pixels at 4 iterations is
  // 320 ms, one of 640 at 4 is 2.56 s; a key test without work behind it
  // (the farewell's) never waits and moves nothing.
  host::WorkPacer pacer(1000);
  EXPECT_EQ(pacer.delay_us(1'000'000, 80 * 4), 320'000u);
  EXPECT_EQ(pacer.delay_us(1'320'000, 0), 0u);
  EXPECT_EQ(pacer.delay_us(1'320'000, 640 * 4), 2'560'000u);
  EXPECT_EQ(pacer.delay_us(3'880'000, 80 * 4), 320'000u);
}

TEST(WorkPacer, RowsComeOnASchedule) {
  // One unit a row at 100 a second: one row each 10 ms. A test that comes
  // late waits less, and the schedule holds.
  host::WorkPacer pacer(100);
  EXPECT_EQ(pacer.delay_us(1'000'000, 1), 10'000u);  // the first row: due at 1.010 s
  EXPECT_EQ(pacer.delay_us(1'010'100, 1), 9'900u);   // due at 1.020
  EXPECT_EQ(pacer.delay_us(1'020'500, 1), 9'500u);   // due at 1.030, though the wait overshot
  EXPECT_EQ(pacer.delay_us(1'037'000, 1), 3'000u);   // due at 1.040
  EXPECT_EQ(pacer.delay_us(1'051'000, 1), 0u);       // a little late for 1.050: no wait
  EXPECT_EQ(pacer.delay_us(1'055'000, 1), 5'000u);   // due at 1.060
  // Held up 35 ms (a slow present): the next rows catch up without a wait.
  EXPECT_EQ(pacer.delay_us(1'095'000, 1), 0u);      // was due at 1.070
  EXPECT_EQ(pacer.delay_us(1'095'100, 1), 0u);      // 1.080
  EXPECT_EQ(pacer.delay_us(1'095'200, 1), 0u);      // 1.090
  EXPECT_EQ(pacer.delay_us(1'095'300, 1), 4'700u);  // 1.100
}

TEST(WorkPacer, ALongPauseStartsAfresh) {
  // The program waited for a key for a second: the rows after it are not
  // let through at once to catch up.
  host::WorkPacer pacer(100);
  EXPECT_EQ(pacer.delay_us(0, 1), 10'000u);
  EXPECT_EQ(pacer.delay_us(1'000'000, 1), 10'000u);
  EXPECT_EQ(pacer.delay_us(1'000'000, 1), 20'000u);
}

TEST(WorkPacer, AThousandRowsTakeTheirTime) {
  // Each wait overshoots a little, as a sleep does; the average holds.
  host::WorkPacer pacer(250);
  uint64_t now = 0;
  for (int i = 0; i < 1000; ++i) now += pacer.delay_us(now, 1) + 300;
  EXPECT_NEAR(static_cast<double>(now), 4'000'000.0, 4'000.0);
}

}  // namespace
