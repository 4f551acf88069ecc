// The machine's services other than video: keyboard, speaker, timer, heap
// with its faults, standard output, exit, and the adapter profile list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/machine.hpp"
#include "support/fake_host.hpp"

namespace {

using pc::Machine;

// Each service is checked through the free functions that act on the installed machine, by direct
// calls on a local Machine, or both. The fixture attaches the fake host and then installs its
// machine, so a call such as speaker_tone lands in m and shows up in host.events in order of
// arrival. Tests outside the fixture build their own machine, without a host where the fallback is
// the point. The installed machine is shared global state, so whoever installs one clears it again
// before that machine goes out of scope.
class PcMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m.attach_host(&host);
    pc::install_machine(&m);
  }
  void TearDown() override { pc::install_machine(nullptr); }

  Machine m;
  test_support::FakeHost host;
};

// An extended key takes two codes in the queue, so three pushes come back as four reads. F1 has
// scan code 0x3B.
TEST_F(PcMachineTest, KeysWithoutAsciiArriveAsZeroThenScanCode) {
  m.keyboard().push('a');
  m.keyboard().push_extended(pc::scan::F1);
  m.keyboard().push(27);
  // Asking before each read ends the loop on an empty queue; a read at that point would wait on
  // the host instead.
  std::vector<int> got;
  while (pc::bios_key_available()) got.push_back(pc::bios_read_key());
  EXPECT_EQ(got, (std::vector<int>{'a', 0, 0x3B, 27}));
}

TEST_F(PcMachineTest, TestingForAKeyPumpsTheHostAndConsumesNothing) {
  EXPECT_FALSE(pc::bios_key_available());
  m.keyboard().push('x');
  EXPECT_TRUE(pc::bios_key_available());
  EXPECT_TRUE(pc::bios_key_available());
  EXPECT_EQ(m.keyboard().size(), 1u);
  // One poll for each bios_key_available call so far, whether or not a key was there; size() does
  // not poll.
  EXPECT_EQ(host.key_polls, 3);
  EXPECT_EQ(pc::bios_read_key(), 'x');
  EXPECT_FALSE(pc::bios_key_available());
}

TEST_F(PcMachineTest, ReadingAKeyWaitsOnTheHostUntilOneArrives) {
  host.keys = {'q'};
  m.keyboard().push('p');
  EXPECT_EQ(pc::bios_read_key(), 'p');
  EXPECT_EQ(pc::bios_read_key(), 'q');
  // 112 is 'p', 113 is 'q'. The first key was already queued, so wait_for_key appears only before
  // the second, while before_key_read comes ahead of both.
  EXPECT_EQ(host.events, (std::vector<std::string>{"before_key_read", "key 112", "before_key_read",
                                                   "wait_for_key", "key 113"}));
  // The host has no more keys: the run ends with the host's exit.
  try {
    pc::bios_read_key();
    FAIL() << "no exit";
  } catch (const pc::ProgramExit& e) {
    EXPECT_EQ(e.status, 3);
  }
}

TEST(PcMachine, WithoutAHostAnEmptyKeyboardEndsTheRunWithStatus3) {
  Machine m;
  // A key already in the queue is still delivered without a host. Only the read after it ends the
  // run, since nothing could supply another key.
  m.keyboard().push(13);
  EXPECT_EQ(m.read_key(), 13);
  try {
    m.read_key();
    FAIL() << "no exit";
  } catch (const pc::ProgramExit& e) {
    EXPECT_EQ(e.status, 3);
    EXPECT_FALSE(e.message.empty());
  }
}

TEST_F(PcMachineTest, SpeakerChangesReachTheHost) {
  pc::speaker_tone(220);
  EXPECT_TRUE(m.speaker().sounding());
  EXPECT_EQ(m.speaker().frequency_hz(), 220u);
  // Frequency 0 means silence, and the host hears of it as an event of its own.
  pc::speaker_tone(0);
  EXPECT_FALSE(m.speaker().sounding());
  EXPECT_EQ(host.events, (std::vector<std::string>{"tone 220", "tone 0"}));
}

TEST_F(PcMachineTest, DelaysGoToTheHost) {
  pc::delay_ms(250);
  EXPECT_EQ(host.events, std::vector<std::string>{"wait 250"});
  // The exact figure shows that the wait is counted once: if host and machine both moved the
  // clock, it would read 500.
  EXPECT_EQ(m.clock().now_ms(), 250u);
}

TEST(PcMachine, WithoutAHostDelaysAdvanceTheVirtualClock) {
  Machine m;
  m.delay_ms(40);
  m.delay_ms(500);
  EXPECT_EQ(m.clock().now_us(), 540'000u);
}

TEST(PcClock, VirtualTimeMovesOnlyForwardAndSwitchingKindsKeepsIt) {
  pc::Clock c;
  EXPECT_TRUE(c.is_virtual());
  c.advance_us(1500);
  c.advance_to_us(1000);  // never backwards
  EXPECT_EQ(c.now_us(), 1500u);
  c.advance_to_us(9000);
  EXPECT_EQ(c.now_ms(), 9u);
  // The real clock carries on from the virtual time. From here the checks are bounds, not exact
  // values, because real time passes between the calls.
  c.set_kind(pc::Clock::Kind::Real);
  EXPECT_GE(c.now_us(), 9000u);
  // A clock that took this step would read at least 1,000,009,000 µs, well over the limit checked
  // next.
  c.advance_us(1'000'000'000);  // a real clock is not moved by hand
  EXPECT_LT(c.now_us(), 1'000'000'000u);
  c.set_kind(pc::Clock::Kind::Virtual);
  EXPECT_GE(c.now_us(), 9000u);
}

// Attaching a host is the one place the clock learns the host's kind of time.
TEST(PcMachine, AttachingAHostPutsTheClockOnItsTimeBeforeTellingIt) {
  struct TimedHost : test_support::FakeHost {
    pc::Clock::Kind kind = pc::Clock::Kind::Real;
    // Starts as the opposite of what the real-time host should see, so that check also fails if
    // on_attach is not called.
    bool virtual_at_attach = true;
    pc::Clock::Kind clock_kind() const override { return kind; }
    void on_attach(pc::Machine& m) override { virtual_at_attach = m.clock().is_virtual(); }
  };
  Machine m;
  m.clock().advance_us(5000);
  TimedHost real_time;
  m.attach_host(&real_time);
  EXPECT_FALSE(m.clock().is_virtual());
  EXPECT_FALSE(real_time.virtual_at_attach);
  // Changing the kind of time on attaching must not lose the 5 ms already on the clock.
  EXPECT_GE(m.clock().now_us(), 5000u);
  TimedHost scripted;
  scripted.kind = pc::Clock::Kind::Virtual;
  m.attach_host(&scripted);
  EXPECT_TRUE(m.clock().is_virtual());
  EXPECT_TRUE(scripted.virtual_at_attach);
  m.attach_host(nullptr);  // no host: the clock stays as it is
  EXPECT_TRUE(m.clock().is_virtual());
}

TEST(PcFaults, EachAllocationFaultHitsItsOwnSiteOnly) {
  struct Case {
    const char* fault;
    bool thumbnails, row_buffer, other;  // does that site's allocation fail
  };
  const Case cases[] = {{nullptr, false, false, false},
                        {"alloc-thumbnails", true, false, false},
                        {"alloc-row-buffer", false, true, false},
                        {"write-failure", false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault ? c.fault : "none");
    // A new machine for each case, so a fault enabled in one row cannot reach the next.
    Machine m;
    if (c.fault) {
      ASSERT_TRUE(m.faults().enable(c.fault));
    }
    void* t = m.alloc(38400, pc::AllocSite::Thumbnails);
    void* r = m.alloc(1920, pc::AllocSite::RowBuffer);
    void* o = m.alloc(16, pc::AllocSite::Other);
    EXPECT_EQ(t == nullptr, c.thumbnails);
    EXPECT_EQ(r == nullptr, c.row_buffer);
    EXPECT_EQ(o == nullptr, c.other);
    // In the failing cases t or r is null here, which release accepts.
    m.release(t);
    m.release(r);
    // `o` is left for the machine to free when it goes.
  }
}

TEST(PcFaults, NamesAreTheOptionValues) {
  // Comparing whole vectors fixes the order of the names as well as their spelling.
  EXPECT_EQ(pc::Faults::names(), (std::vector<std::string>{"alloc-thumbnails", "alloc-row-buffer",
                                                           "write-failure", "slow-write"}));
  pc::Faults f;
  for (const std::string& name : pc::Faults::names()) EXPECT_TRUE(f.enable(name));
  EXPECT_TRUE(f.write_fails());
  EXPECT_TRUE(f.writes_slowly());
  EXPECT_FALSE(f.enable("alloc-everything"));
  EXPECT_FALSE(f.enable(""));
}

TEST(PcMachine, ReleasingNullOrAForeignBlockOrTwiceIsHarmless) {
  Machine m;
  int foreign = 0;
  m.release(nullptr);
  // The address of a local variable: handing it to the heap would be undefined behaviour, so
  // release has to recognise its own blocks. The test has no check for this beyond running to its
  // end.
  m.release(&foreign);
  void* block = m.alloc(100, pc::AllocSite::Other);
  ASSERT_NE(block, nullptr);
  m.release(block);
  m.release(block);
}

TEST_F(PcMachineTest, StandardOutputGoesToTheHostAndIsKept) {
  // The length is given apart from the text: 23 characters and two newlines make 25.
  pc::stdout_write("\nVESA BIOS not detected.\n", 25);
  pc::stdout_write("\a\a", 2);
  EXPECT_EQ(m.stdout_text(), "\nVESA BIOS not detected.\n\a\a");
  EXPECT_EQ(host.events,
            (std::vector<std::string>{"stdout \nVESA BIOS not detected.\n", "stdout \a\a"}));
}

TEST(PcMachine, KeptStandardOutputStaysBoundedAndEndsWithTheLatest) {
  Machine m;
  test_support::FakeHost host;  // keeps the test's output off the terminal
  m.attach_host(&host);
  const std::string line(1000, 'x');
  // 200,000 bytes in all, about three times the upper bound, so older text has to be dropped along
  // the way.
  for (int i = 0; i < 200; ++i) m.write_stdout(line.data(), line.size());
  m.write_stdout("end", 3);
  EXPECT_LE(m.stdout_text().size(), 65536u);
  EXPECT_GE(m.stdout_text().size(), 32768u);
  // An 'x' right before "end" shows that the cut is made at the old end of the text and the newest
  // write follows on unbroken.
  EXPECT_EQ(m.stdout_text().substr(m.stdout_text().size() - 4), "xend");
}

TEST_F(PcMachineTest, ExitEndsTheRunWithItsStatus) {
  for (int status : {0, 1}) {
    try {
      pc::dos_exit(status);
    } catch (const pc::ProgramExit& e) {
      EXPECT_EQ(e.status, status);
      // An ordinary exit carries no message, unlike the one for want of keys.
      EXPECT_TRUE(e.message.empty());
    }
  }
}

TEST(PcAdapterProfiles, TheListNamesEveryProfileOnceWithADescription) {
  const std::vector<std::string> names = {
      "default",     "no-vbe", "no-modes",     "vga256",
      "broken-112h", "bgr",    "no-positions", "no-positions-red-first",
      "gran4k",      "win4k"};
  // Must stop the test on a mismatch, because the loop indexes the profiles by the positions in
  // names.
  ASSERT_EQ(pc::adapter_profiles().size(), names.size());
  const std::string list = pc::adapter_profile_list();
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(pc::adapter_profiles()[i].name, names[i]);
    ASSERT_NE(pc::find_adapter_profile(names[i]), nullptr) << names[i];
    EXPECT_FALSE(pc::find_adapter_profile(names[i])->description.empty());
    const std::size_t line_end = list.find('\n', line_start);
    ASSERT_NE(line_end, std::string::npos);
    const std::string line = list.substr(line_start, line_end - line_start);
    // rfind with position 0 matches only at the start of the line. The added space matters:
    // "no-positions" is also the beginning of "no-positions-red-first".
    EXPECT_EQ(line.rfind(names[i] + " ", 0), 0u) << line;
    EXPECT_NE(line.find(pc::find_adapter_profile(names[i])->description), std::string::npos);
    line_start = line_end + 1;
  }
  // After the last expected line nothing may be left, which rules out extra lines in the list.
  EXPECT_EQ(line_start, list.size());
  EXPECT_EQ(pc::find_adapter_profile("list"), nullptr);
  EXPECT_EQ(pc::find_adapter_profile("Default"), nullptr);
}

TEST(PcMachine, TheInstalledMachineIsTheOneTheProgramReaches) {
  Machine a, b;
  pc::install_machine(&a);
  pc::poke8({0x2000, 0}, 1);
  pc::install_machine(&b);
  pc::poke8({0x2000, 0}, 2);
  EXPECT_EQ(a.peek8({0x2000, 0}), 1);
  EXPECT_EQ(b.peek8({0x2000, 0}), 2);
  // Both machines are locals, so the global pointer must not outlive them.
  pc::install_machine(nullptr);
}

}  // namespace
