// The headless host on a machine in this process: when script keys are
// pressed, virtual time, the ends of a run, and the recording.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/console.hpp"
#include "host/headless/headless_host.hpp"
#include "host/headless/keyscript.hpp"
#include "host/headless/recorder.hpp"
#include "pc/machine.hpp"
#include "support/working_folder.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Runs the program's own console calls, such as read_key, key_waiting and wait_ms, on a machine
// whose keys come from a script and whose clock is virtual. Each Headless test calls start()
// first, which parses the script, builds machine and host and installs the machine; the calls then
// act on it, and the test looks at the key queue, the clock or the recorded files. A run that
// cannot go on ends in a ProgramExit, which status_of turns into a status. The Recorder tests need
// no machine and check only which folders are accepted. This helper reads whole files for both.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Holds one machine and its host per test. Nothing is built until start(), so each test chooses
// its script, recording and limits.
class Headless : public ::testing::Test {
 protected:
  void TearDown() override {
    // The machine was given a plain pointer to the host. It is declared before the host and so
    // destroyed after it, and must not keep the pointer until then. machine_ is null when start()
    // gave up early or was not called.
    if (machine_) machine_->attach_host(nullptr);
    pc::install_machine(nullptr);
    folder_.reset();
  }

  // A machine with a headless host on `script`; recorded when `record`.
  void start(const std::string& script, bool record = false, host::HeadlessLimits limits = {}) {
    host::KeyScript keys = host::parse_key_script(script);
    ASSERT_TRUE(keys.ok) << keys.error;
    std::unique_ptr<host::Recorder> recorder;
    if (record) {
      folder_.emplace("torbanix-headless");
      dir_ = folder_->path() / "recording";
      std::string error;
      // The "recording" folder is not made here, so opening it also covers a folder that does not
      // exist yet.
      recorder = host::Recorder::open(dir_.string(), &error);
      ASSERT_TRUE(recorder) << error;
    }
    machine_ = std::make_unique<pc::Machine>();
    // The host takes over the keys and the recorder; without recording the recorder is null.
    host_ = std::make_unique<host::HeadlessHost>(std::move(keys.keys), std::move(recorder), limits);
    machine_->attach_host(host_.get());
    // The console calls take no machine argument; installing this one is what makes them act on
    // it.
    pc::install_machine(machine_.get());
  }

  uint64_t now_ms() const { return machine_->clock().now_ms(); }
  std::size_t queued() const { return machine_->keyboard().size(); }
  std::string events() const { return read_text(dir_ / "events.log"); }

  // The status a piece of program ends with (-1 when it does not end).
  template <typename F>
  int status_of(F f, std::string* message = nullptr) {
    // A run ends by an exception and not by leaving the process, so the test can catch it and
    // check both status and message.
    try {
      f();
    } catch (const pc::ProgramExit& e) {
      if (message) *message = e.message;
      return e.status;
    }
    return -1;
  }

  std::unique_ptr<pc::Machine> machine_;
  std::unique_ptr<host::HeadlessHost> host_;
  // Filled only when a test records; TearDown() empties it.
  std::optional<WorkingFolder> folder_;
  fs::path dir_;
};

TEST_F(Headless, KeysWithoutTimingWaitOneAfterAnother) {
  start("ab");
  // Only the first key is pressed at the start; each next one as soon as the
  // key before it has been read.
  EXPECT_EQ(queued(), 1u);
  EXPECT_TRUE(key_waiting());
  EXPECT_EQ(read_key(), 'a');
  EXPECT_EQ(queued(), 1u);
  EXPECT_EQ(read_key(), 'b');
  EXPECT_EQ(now_ms(), 0u) << "reading keys takes no virtual time";
}

TEST_F(Headless, KeyWaitingDoesNotConsume) {
  start("x");
  // Five tests in a row, since a test that took the key would leave the queue empty for the next
  // one.
  for (int i = 0; i < 5; ++i) EXPECT_NE(key_waiting(), 0);
  EXPECT_EQ(queued(), 1u);
  EXPECT_EQ(read_key(), 'x');
  EXPECT_EQ(key_waiting(), 0);
}

TEST_F(Headless, WaitCountsFromTheReadOfTheKeyBefore) {
  start("<wait:1000>x<wait:500>y");
  EXPECT_EQ(key_waiting(), 0);
  wait_ms(999);
  EXPECT_EQ(key_waiting(), 0);
  wait_ms(1);
  EXPECT_NE(key_waiting(), 0);
  wait_ms(300);  // read at 1300 ms: y is due at 1800 ms
  EXPECT_EQ(read_key(), 'x');
  // This reaches 1799 ms, one short. Counted from the moment x became due at 1000 ms, y would
  // already have been there at 1500 ms.
  wait_ms(499);
  EXPECT_EQ(key_waiting(), 0);
  wait_ms(1);
  EXPECT_NE(key_waiting(), 0);
  EXPECT_EQ(now_ms(), 1800u);
}

TEST_F(Headless, ReadKeyBlocksOnVirtualTime) {
  start("<wait:2500>x<wait:10>y");
  EXPECT_EQ(read_key(), 'x');
  // The blocking read moves the clock straight to the moment the key is due; the next read adds
  // its 10 ms to that, giving 2510.
  EXPECT_EQ(now_ms(), 2500u);
  EXPECT_EQ(read_key(), 'y');
  EXPECT_EQ(now_ms(), 2510u);
}

TEST_F(Headless, WaitUnderwayDoesNotMoveTheClockBack) {
  // The key was due long ago: reading it does not turn time back.
  start("<wait:100>x");
  wait_ms(5000);
  EXPECT_EQ(read_key(), 'x');
  EXPECT_EQ(now_ms(), 5000u);
}

TEST_F(Headless, PollCountsKeyTestsSinceTheKeyBefore) {
  start("<poll:3>x<poll:2>y");
  EXPECT_EQ(key_waiting(), 0);
  EXPECT_EQ(key_waiting(), 0);
  // The third test sees the key: a picture polling after every row is
  // interrupted after row 3.
  EXPECT_NE(key_waiting(), 0);
  EXPECT_EQ(read_key(), 'x');
  // The count began again when x was read: this is test one of two, and the next one sees y.
  EXPECT_EQ(key_waiting(), 0);
  EXPECT_NE(key_waiting(), 0);
  EXPECT_EQ(read_key(), 'y');
}

TEST_F(Headless, PortReadsAreNotKeyPolls) {
  start("<poll:1>x");
  for (int i = 0; i < 10; ++i) pc::inb(0x3DA);
  // Looks at the queue directly, which is no key test. The key_waiting() below is therefore the
  // first one counted, and brings the key.
  EXPECT_EQ(queued(), 0u);
  EXPECT_NE(key_waiting(), 0);
}

TEST_F(Headless, KeyBehindPollComesWhenTheProgramWaitsForIt) {
  start("<poll:1000>x");
  // A blocking read does not have to make up the 1000 tests; the key comes at once and the clock
  // stays at 0.
  EXPECT_EQ(read_key(), 'x');
  EXPECT_EQ(now_ms(), 0u);
}

TEST_F(Headless, ExtendedKeyArrivesAsTwoCodesTogether) {
  start("<F1>a");
  EXPECT_EQ(queued(), 2u);
  // An extended key is a 0 followed by its scan code, 3Bh for F1.
  EXPECT_EQ(read_key(), 0);
  EXPECT_EQ(queued(), 1u) << "the next key waits until both codes are read";
  EXPECT_EQ(read_key(), 0x3B);
  EXPECT_EQ(read_key(), 'a');
}

TEST_F(Headless, ScriptThatRunsOutEndsTheRunWithStatusThree) {
  start("a");
  EXPECT_EQ(read_key(), 'a');
  std::string message;
  // With no key left this read could never return, so it ends the run instead.
  EXPECT_EQ(status_of([] { read_key(); }, &message), 3);
  EXPECT_THAT(message, HasSubstr("key script has no more"));
}

TEST_F(Headless, PollingTenVirtualMinutesAfterTheLastKeyEndsTheRun) {
  start("a");
  // The late key shows that the ten minutes count from the last key and not from the start of the
  // run.
  wait_ms(30000);
  EXPECT_EQ(read_key(), 'a');  // at 30 s
  std::string message;
  const int status = status_of(
      [] {
        for (;;) {
          key_waiting();
          wait_ms(1000);
        }
      },
      &message);
  EXPECT_EQ(status, 3);
  EXPECT_THAT(message, HasSubstr("10 virtual minutes"));
  // Still running at exactly 600 s after the key, the loop is ended one step of 1000 ms later, at
  // 601 s.
  EXPECT_EQ(now_ms(), 30000u + 601000u);
}

TEST_F(Headless, PollingWithoutTimePassingEndsTheRun) {
  host::HeadlessLimits limits;
  // Lowered so that the loop ends quickly. The key is due at 5 ms, but nothing in the loop moves
  // the clock, so it would never come.
  limits.polls_without_time = 1000;
  start("<wait:5>x", false, limits);
  std::string message;
  EXPECT_EQ(status_of(
                [] {
                  for (;;) key_waiting();
                },
                &message),
            3);
  EXPECT_THAT(message, HasSubstr("no time passes"));
}

TEST_F(Headless, BoundsOnVirtualTimeAndKeyPolls) {
  host::HeadlessLimits limits;
  limits.max_virtual_ms = 5000;
  start("<wait:100000>x", false, limits);
  // The key is due at 100000 ms, far past the bound of 5000, so waiting for it ends the run.
  EXPECT_EQ(status_of([] { read_key(); }), 3);

  host::HeadlessLimits polls;
  polls.max_key_polls = 10;
  // Called by hand to detach the first host before start() replaces machine and host; the fixture
  // calls it again for the second pair.
  TearDown();
  start("", false, polls);
  EXPECT_EQ(status_of([] {
              // One test more than the bound of 10.
              for (int i = 0; i < 11; ++i) key_waiting();
            }),
            3);
}

TEST_F(Headless, EventsAreLoggedAtTheirVirtualTimes) {
  start("<wait:200>x<F2>", true);
  speaker_on(440);
  wait_ms(100);
  speaker_off();
  // The beep takes 500 ms of virtual time, from 100 to 600. The key x, due at 200, is therefore
  // read at 600, and so is all that follows.
  beep_error();
  EXPECT_EQ(read_key(), 'x');
  pc::Regs r;
  r.ax = 0x4F02;
  r.bx = 0x101;
  pc::int10(r);
  EXPECT_EQ(read_key(), 0);
  EXPECT_EQ(read_key(), 0x3C);
  host_->on_exit(*machine_, 0);
  // The screen is saved before each code that is read, not before each key: F2 gives the codes 0
  // and 60 (3Ch) and so two pictures, 0002 and 0003. The 120 is the letter x.
  EXPECT_EQ(events(),
            "0 tone 440\n"
            "100 silence\n"
            "100 tone 40\n"
            "600 silence\n"
            "600 screen 0001\n"
            "600 key 120\n"
            "600 mode 101\n"
            "600 screen 0002\n"
            "600 key 0\n"
            "600 screen 0003\n"
            "600 key 60\n"
            "600 exit 0\n");
  // Text screens get a dump beside the picture, graphics screens do not.
  EXPECT_TRUE(fs::exists(dir_ / "0001.png"));
  EXPECT_TRUE(fs::exists(dir_ / "0001.txt"));
  // Taken after the switch to mode 101h, hence a picture without a text dump.
  EXPECT_TRUE(fs::exists(dir_ / "0002.png"));
  EXPECT_FALSE(fs::exists(dir_ / "0002.txt"));
}

TEST_F(Headless, TextDumpHasCharactersThenAttributes) {
  start("x", true);
  console_set_background(1);
  console_clear();
  console_goto(2, 2);
  console_set_color(142);  // blinking yellow
  console_print("\xC9\xCD\xCD\xBB");
  console_goto(3, 25);
  console_set_color(15);
  console_print("end");
  // Reading the key is what writes screen 0001, so the text has to be in place before it.
  read_key();
  const std::string dump = read_text(dir_ / "0001.txt");
  std::vector<std::string> lines;
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // 25 rows of characters, an empty line, then 25 rows of attributes: row n is at index n - 1 and
  // its attributes at n + 25.
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(lines[1], " ╔══╗" + std::string(75, ' '));
  // 142 is 8Eh; with background 1 it becomes 9Eh. The 17 before it is the cleared first column,
  // light grey on blue.
  EXPECT_EQ(lines[24].substr(0, 5), "  end");
  EXPECT_EQ(lines[25], "");
  EXPECT_EQ(lines[27].substr(0, 10), "179E9E9E9E");  // row 2: background 1, then the box
  EXPECT_EQ(lines[50].substr(0, 10), "17171F1F1F");
  // Two hex digits for each of the 80 columns.
  EXPECT_EQ(lines[50].size(), 160u);
}

// Names planted in the folder during the run (a link into another folder, a
// link to /dev/null, a FIFO with a reader or without one, which used to hold
// the run for good) are never written through: the run ends at that screen,
// status 1, with one line naming the file.
TEST_F(Headless, ARecordingNeverWritesThroughANamePlantedDuringTheRun) {
  struct Planted {
    const char* name;
    const char* kind;  // "dangling", "null", "fifo", "unread fifo"
  };
  const Planted cases[] = {{"0002.png", "dangling"},
                           {"0002.png", "null"},
                           {"0002.png", "fifo"},
                           {"0002.png", "unread fifo"},
                           {"0002.txt", "dangling"}};
  for (const Planted& c : cases) {
    start("xy", true);
    const fs::path elsewhere = folder_->path() / "elsewhere";
    fs::create_directories(elsewhere);
    EXPECT_EQ(read_key(), 'x');
    const fs::path planted = dir_ / c.name;
    if (std::string(c.kind) == "dangling") fs::create_symlink(elsewhere / c.name, planted);
    if (std::string(c.kind) == "null") fs::create_symlink("/dev/null", planted);
    if (std::string(c.kind).find("fifo") != std::string::npos) {
      ASSERT_EQ(::mkfifo(planted.c_str(), 0666), 0);
    }
    const int reader =
        std::string(c.kind) == "fifo" ? ::open(planted.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    std::optional<pc::ProgramExit> exit;
    try {
      read_key();
    } catch (const pc::ProgramExit& e) {
      exit = e;
    }
    char buffer[16];
    const bool fifo_got_bytes = reader >= 0 && ::read(reader, buffer, sizeof buffer) > 0;
    if (reader >= 0) ::close(reader);
    ASSERT_TRUE(exit.has_value()) << c.name << " " << c.kind;
    EXPECT_EQ(exit->status, 1);
    EXPECT_EQ(exit->message, "cannot record: " + planted.string() + ": File exists") << c.kind;
    EXPECT_FALSE(fifo_got_bytes) << c.kind;
    EXPECT_TRUE(fs::is_empty(elsewhere)) << c.name << " " << c.kind;
    TearDown();
  }
}

// The recording folder given away during the run (renamed, and a link to
// another folder or a new folder put under its name): the recording goes on
// in the folder it started in, and nothing is written under the name.
TEST_F(Headless, ARecordingStaysInItsFolderWhenTheNameIsGivenAway) {
  for (const char* in_its_place : {"a link to another folder", "another folder"}) {
    start("xyz", true);
    const fs::path elsewhere = folder_->path() / "elsewhere";
    const fs::path moved = folder_->path() / "moved";
    fs::create_directories(elsewhere);
    EXPECT_EQ(read_key(), 'x');
    fs::rename(dir_, moved);
    if (std::string(in_its_place) == "another folder")
      fs::create_directories(dir_);
    else
      fs::create_symlink(elsewhere, dir_);
    EXPECT_EQ(read_key(), 'y');
    EXPECT_EQ(read_key(), 'z');
    host_->on_exit(*machine_, 0);
    for (const char* name : {"0001.png", "0002.png", "0003.png"})
      EXPECT_TRUE(fs::is_regular_file(moved / name)) << in_its_place << ": " << name;
    EXPECT_THAT(read_text(moved / "events.log"), HasSubstr("screen 0003")) << in_its_place;
    EXPECT_TRUE(fs::is_empty(elsewhere)) << in_its_place;
    EXPECT_TRUE(fs::is_empty(dir_)) << in_its_place;
    TearDown();
  }
}

// Nothing a recording did not make is removed, replaced or written through:
// a folder that is not empty (an earlier recording, other files, a link to a
// file elsewhere) is refused and stays as it was.
TEST(Recorder, RefusesAFolderThatIsNotEmptyAndTouchesNothing) {
  // The process number keeps test runs at the same time out of each other's folders.
  const fs::path dir = fs::temp_directory_path() /
                       ("torbanix-recorder-" + std::to_string(::getpid()));
  const fs::path outside = dir.string() + "-outside";
  fs::create_directories(dir);
  std::ofstream(outside) << "elsewhere";
  for (const char* name : {"0001.png", "0002.txt", "20231224.png", "12345.txt"})
    std::ofstream(dir / name) << "old";
  // Opening events.log for writing would follow this link and empty the file outside; its text,
  // checked below, shows that this did not happen.
  fs::create_symlink(outside, dir / "events.log");
  std::string error;
  EXPECT_FALSE(host::Recorder::open(dir.string(), &error));
  EXPECT_THAT(error, HasSubstr("not empty"));
  EXPECT_THAT(error, HasSubstr(dir.string()));
  for (const char* name : {"0001.png", "0002.txt", "20231224.png", "12345.txt"})
    EXPECT_EQ(read_text(dir / name), "old") << name;
  EXPECT_TRUE(fs::is_symlink(dir / "events.log"));
  EXPECT_EQ(read_text(outside), "elsewhere");
  fs::remove_all(dir);
  fs::remove(outside);
}

TEST(Recorder, StartsInAnEmptyFolder) {
  const fs::path dir = fs::temp_directory_path() /
                       ("torbanix-recorder-empty-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string error;
  auto recorder = host::Recorder::open(dir.string(), &error);
  ASSERT_TRUE(recorder) << error;
  EXPECT_EQ(read_text(dir / "events.log"), "");
  // Lets go of the recorder before its folder is removed.
  recorder.reset();
  fs::remove_all(dir);
}

// The folder itself, never a link to it: what is checked empty is what the
// run writes into.
TEST(Recorder, RefusesALinkForItsFolder) {
  const fs::path dir = fs::temp_directory_path() /
                       ("torbanix-recorder-link-" + std::to_string(::getpid()));
  fs::create_directories(dir / "real");
  fs::create_symlink("real", dir / "link");
  std::string error;
  EXPECT_FALSE(host::Recorder::open((dir / "link").string(), &error));
  EXPECT_EQ(error, "cannot record into " + (dir / "link").string() + ": it is a symbolic link");
  EXPECT_TRUE(fs::is_empty(dir / "real"));
  fs::remove_all(dir);
}

TEST(Recorder, RefusesAFolderItCannotMake) {
  std::string error;
  // No folder can be made under /proc, not even by root, so the failure does not hang on who runs
  // the test.
  EXPECT_FALSE(host::Recorder::open("/proc/torbanix-no-such/rec", &error));
  EXPECT_THAT(error, HasSubstr("/proc/torbanix-no-such/rec"));
}

}  // namespace
