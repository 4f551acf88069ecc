// The binary's own behaviour around the program: options, key scripts,
// recordings, exit statuses, the choice of host.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "scenario_support.hpp"

namespace {

using scenario::RunResult;
using ::testing::HasSubstr;

// Compares whole lines, so "1000 key 120" is not found inside "11000 key 120".
bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(Foundation, UnknownOptionIsOneLineAndStatusTwo) {
  const RunResult run = scenario::run_torbanix({"--nonsense"});
  EXPECT_EQ(run.status, 2);
  // The whole text is compared, so an extra warning or a missing hint line fails as well.
  EXPECT_EQ(run.err, "torbanix: unknown option '--nonsense'\nTry 'torbanix --help'.\n");
  EXPECT_TRUE(run.out.empty());
  EXPECT_TRUE(run.files().empty());
}

TEST(Foundation, VersionIsOneLineOnStandardOutput) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--version"}, {"render", "--version"}}) {
    const RunResult run = scenario::run_torbanix(args);
    EXPECT_EQ(run.status, 0);
    // MatchesRegex has to match the complete output, so nothing may stand before the name or after
    // the one line end.
    EXPECT_THAT(run.out, ::testing::MatchesRegex("torbanix [0-9]+\\.[0-9]+\\.[0-9]+\n"));
    EXPECT_TRUE(run.err.empty());
  }
}

TEST(Foundation, RenderErrorsAreOneLineAndStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // The second case lacks --output as well, yet the complaint is about --size: a fault in an
  // option that was given is reported before a required one that is absent.
  for (const Case& c : std::vector<Case>{
           {{"render", "--output=x.jpg"},
            "--output must end in .png, .tga, .mp4 or .webm, not \"x.jpg\""},
           {{"render", "--size"}, "--size needs a value (--size=WxH)"},
           {{"render"}, "--output=FILE is required"},
       }) {
    const RunResult run = scenario::run_torbanix(c.args);
    EXPECT_EQ(run.status, 2) << c.says;
    EXPECT_EQ(run.err, "torbanix render: " + c.says + "\nTry 'torbanix render --help'.\n");
    EXPECT_TRUE(run.files().empty()) << c.says;
  }
  // The value as the next argument, as elsewhere.
  const RunResult run = scenario::run_torbanix({"render", "--size", "8x6", "--output", "a.png"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The single file named a.png shows that both values were taken from the next argument and not
  // read as options of their own.
  EXPECT_EQ(run.files(), std::vector<std::string>{"a.png"});
}

TEST(Foundation, MalformedValuesAreRefusedBeforeAnythingRuns) {
  // The exact wording is left open here; only the common shape of the refusal is checked, with the
  // program's name in front and the hint at the end.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--host=window"},
           {"--adapter=cga"},
           {"--fault=disk-full"},
           {"--scale=0"},
           {"--keys=x"},  // headless only
           {"--host=headless", "--keys=x", "--keys-file=k.txt"},
       }) {
    const RunResult run = scenario::run_torbanix(args);
    EXPECT_EQ(run.status, 2) << args[0];
    EXPECT_THAT(run.err, ::testing::StartsWith("torbanix: ")) << args[0];
    EXPECT_THAT(run.err, ::testing::EndsWith("\nTry 'torbanix --help'.\n")) << args[0];
    // Two line ends are the message and the hint, so the message itself fits on one line.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
  }
}

TEST(Foundation, HelpGoesToStandardOutput) {
  const RunResult run = scenario::run_torbanix({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.out, HasSubstr("--host=sdl|terminal|headless"));
  EXPECT_THAT(run.out, HasSubstr("--keys-file=FILE"));
  EXPECT_TRUE(run.err.empty());
}

TEST(Foundation, HelpLinesFitEightyColumns) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"render", "--help"}}) {
    const RunResult run = scenario::run_torbanix(args);
    EXPECT_EQ(run.status, 0);
    std::size_t start = 0;
    // The difference between the two positions is the length of a line in bytes without its line
    // end, so a line of exactly 80 still passes.
    for (std::size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1)
      EXPECT_LE(end - start, 80u) << run.out.substr(start, end - start);
  }
}

TEST(Foundation, AdapterListNamesEveryProfile) {
  const RunResult run = scenario::run_torbanix({"--adapter=list"});
  EXPECT_EQ(run.status, 0);
  // A line end is put before the output so that its first line can match too. The blank after the
  // name stops "no-positions" from being satisfied by "no-positions-red-first".
  for (const char* name : {"default", "no-vbe", "no-modes", "vga256", "broken-112h", "bgr",
                           "no-positions", "no-positions-red-first", "gran4k", "win4k"})
    EXPECT_THAT("\n" + run.out, HasSubstr(std::string("\n") + name + " ")) << name;
}

TEST(Foundation, BadKeyIsNamedWithItsPositionAndNothingRuns) {
  const RunResult run = scenario::run_headless("ab<Bogus>");
  EXPECT_EQ(run.status, 2);
  // Positions count from 1: a and b are the first two, so the bad key starts at 3.
  EXPECT_THAT(run.err, HasSubstr("position 3"));
  EXPECT_THAT(run.err, HasSubstr("<Bogus>"));
  // The script is checked as a whole before the start, so the valid a and b in front of the bad
  // key are not played either.
  EXPECT_FALSE(std::filesystem::exists(run.record_dir())) << "refused before anything runs";
}

TEST(Foundation, UnreadableKeyFileIsStatusTwo) {
  // A missing file, and a folder (which opens, but does not read).
  for (const std::string name : {"missing.txt", "."}) {
    const RunResult run = scenario::run_torbanix({"--host=headless", "--keys-file=" + name});
    // Status 2 puts an unreadable script with the wrong options, since the program has not started
    // yet.
    EXPECT_EQ(run.status, 2) << name;
    EXPECT_THAT(run.err, HasSubstr("cannot read the key script " + name));
  }
}

TEST(Foundation, WithoutDisplayOrTerminalTheDefaultHostSaysWhatToUse) {
  // Standard input and output are files here, and DISPLAY is unset.
  const RunResult run = scenario::run_torbanix({});
  // Nobody named a host here, so this counts as a usage error with status 2; a host that was named
  // but cannot start gives 1 in the next test.
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.err, HasSubstr("--host=headless"));
}

TEST(Foundation, AHostThatCannotStartIsStatusOne) {
  // No terminal on standard input and output, no display for a window.
  for (const std::string host : {"terminal", "sdl"}) {
    const RunResult run = scenario::run_torbanix({"--host=" + host});
    EXPECT_EQ(run.status, 1) << host;
    EXPECT_THAT(run.err, ::testing::StartsWith("torbanix: ")) << host;
    // Only one line end: the options were correct, so no hint to read the help follows.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(run.files().empty()) << host;
  }
}

TEST(Foundation, ScriptThatRunsOutEndsWithStatusThree) {
  // The x leaves the intro and is the last key, so the first parameter form waits for one that
  // cannot come.
  const RunResult run = scenario::run_headless("<wait:1000>x");
  EXPECT_EQ(run.status, 3);
  EXPECT_THAT(run.err, HasSubstr("key script has no more"));
  // One line, named once: the host's message travels bare and is named where
  // it is written.
  EXPECT_EQ(run.err, "torbanix: the program waits for a key and the key script has no more\n");
  const std::vector<std::string> lines = run.event_lines();
  ASSERT_FALSE(lines.empty());
  // Still at 1000, the time of the last key: waiting on an empty script ends the run at once and
  // lets no virtual time pass.
  EXPECT_EQ(lines.back(), "1000 exit 3");
  // The intro's screen, then the first parameter form.
  EXPECT_TRUE(has_line(lines, "1000 key 120"));
  // The screen that was waiting when the script ran out is recorded too.
  EXPECT_EQ(run.screens(), 2);
}

TEST(Foundation, PollingBeyondTenVirtualMinutesEndsWithStatusThree) {
  // Esc at the first form starts the farewell animation, which polls until a
  // key comes; none will.
  const RunResult run = scenario::run_headless("<wait:1000>x<Esc>");
  EXPECT_EQ(run.status, 3);
  EXPECT_THAT(run.err, HasSubstr("10 virtual minutes"));
  const std::vector<std::string> lines = run.event_lines();
  ASSERT_FALSE(lines.empty());
  // stol reads the digits at the start of the line and stops at the blank, which leaves the time
  // of the exit event.
  const long end_ms = std::stol(lines.back());
  // Ten minutes are 600000 ms and count from the last key at 1000, so the end must lie after
  // 601000. The next check allows one more second, because the limit is noticed at a poll and not
  // at an exact millisecond.
  EXPECT_GT(end_ms, 1000 + 600000);
  EXPECT_LT(end_ms, 1000 + 600000 + 1000);
  EXPECT_THAT(lines.back(), ::testing::EndsWith(" exit 3"));
}

TEST(Foundation, NoVbeGivesItsMessageAndStatusOne) {
  // The script is empty because the program must give up before it asks for a key; had it asked,
  // the status would be 3.
  const RunResult run = scenario::run_headless("", {"--adapter=no-vbe"});
  EXPECT_EQ(run.status, 1);
  // The message is the program's own text and so goes to standard output, unlike the errors about
  // options and hosts.
  EXPECT_EQ(run.out, "\nVESA BIOS not detected.\n");
  // The exit is the only event: no mode was set, no screen recorded and no virtual time spent.
  EXPECT_EQ(run.event_lines(), std::vector<std::string>{"0 exit 1"});
}

TEST(Foundation, KeyBehindAWaitIsReadAtItsVirtualTime) {
  // Waits add up from the previous key and are not absolute times, so Esc, code 27, arrives at
  // 1000 + 5000 = 6000.
  const RunResult run = scenario::run_headless("<wait:1000>x<wait:5000><Esc>");
  const std::vector<std::string> lines = run.event_lines();
  EXPECT_TRUE(has_line(lines, "1000 key 120"));
  EXPECT_TRUE(has_line(lines, "6000 key 27")) << run.events();
}

TEST(Foundation, KeyScriptFileMaySpanLines) {
  // The folder is made here and handed to the run, because keys.txt has to lie in it before the
  // program starts.
  auto dir = std::make_shared<scenario::TempDir>();
  {
    // The inner block closes the file, so its text is on disk before the binary reads it.
    std::ofstream f(dir->path() / "keys.txt");
    f << "<wait:1000>x\n<wait:5000><Esc>\n";
  }
  scenario::RunOptions options;
  options.dir = dir;
  // The script comes from a file, so the options are spelled out here, including the folder for
  // the recording whose events are checked.
  const RunResult run = scenario::run_torbanix(
      {"--host=headless", "--keys-file=keys.txt", "--record=" + (dir->path() / ".record").string()},
      options);
  EXPECT_TRUE(has_line(run.event_lines(), "6000 key 27")) << run.events();
}

TEST(Foundation, RecordingHasPicturesTextDumpsAndEvents) {
  const RunResult run = scenario::run_headless("<wait:1000>x");
  // The intro and the first form, where the script runs out. This is a fatal check, since the rest
  // reads both screens by number.
  ASSERT_EQ(run.screens(), 2);
  // The intro is a graphics screen; the form a text screen with its dump.
  const scenario::Picture intro = run.screen(1);
  EXPECT_EQ(intro.width, 640);
  EXPECT_EQ(intro.height, 480);
  EXPECT_FALSE(run.has_screen_text(1));
  const scenario::Picture form = run.screen(2);
  EXPECT_EQ(form.width, 640);
  EXPECT_EQ(form.height, 400);
  ASSERT_TRUE(run.has_screen_text(2));
  const std::vector<std::string> dump = scenario::split_lines(run.screen_text(2));
  // 25 lines of text, an empty line at index 25, then 25 lines of 160 characters, two for each of
  // 80 columns.
  ASSERT_EQ(dump.size(), 51u);
  EXPECT_EQ(dump[25], "");
  for (int r = 26; r < 51; ++r) EXPECT_EQ(dump[static_cast<std::size_t>(r)].size(), 160u);
  // The frame of the form: double lines in code page 437, as UTF-8.
  EXPECT_THAT(run.screen_row(2, 2), HasSubstr("╔═"));
  const std::vector<std::string> lines = run.event_lines();
  ASSERT_GE(lines.size(), 4u);
  // Only the ends of the lines are compared, so the test does not depend on the virtual time the
  // start-up takes. The order does matter: the mode is set before the first screen is recorded.
  EXPECT_THAT(lines[0], ::testing::EndsWith(" mode 112"));
  EXPECT_THAT(lines[1], ::testing::EndsWith(" screen 0001"));
}

TEST(Foundation, DesignExampleSavesTheDefaultPictureAndQuits) {
  // Seven Enters accept the form's defaults and y confirms them. The Tab stands behind a wait so
  // that it answers the finished picture and saves it.
  const RunResult run = scenario::run_headless(
      "<wait:1000>x<Enter><Enter><Enter><Enter><Enter><Enter><Enter>ye01x<wait:100><Tab>"
      "<wait:100>x<wait:100>x<wait:100>x<Esc><wait:1000>x");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.files(), std::vector<std::string>{"torban00.tga"});
  // 18 + 640 * 480 * 3 bytes, a full picture at three bytes a pixel.
  EXPECT_EQ(run.file("torban00.tga").size(), 921618u);
  const std::vector<std::string> lines = run.event_lines();
  // The end-of-picture chord, 100 ms a note, then the Tab and the save chord.
  const std::vector<std::string> expected = {"2000 tone 220", "2100 tone 272", "2200 tone 324",
                                             "2300 tone 440", "2400 silence",  "2400 screen 0014",
                                             "2400 key 9",    "2400 tone 220", "2500 tone 277",
                                             "2600 tone 329", "2700 tone 440", "2800 silence"};
  // The chord's first note marks the start; from there the events must follow without a gap, each
  // at its exact time. The Tab at 2400 waits for the first chord to end, and the save chord then
  // starts at the same millisecond.
  const auto start = std::find(lines.begin(), lines.end(), expected[0]);
  ASSERT_NE(start, lines.end()) << run.events();
  // Checked first because the next line copies that many entries and would otherwise run past the
  // end of the log.
  ASSERT_GE(static_cast<std::size_t>(lines.end() - start), expected.size());
  EXPECT_EQ(std::vector<std::string>(start, start + static_cast<long>(expected.size())), expected);
  EXPECT_THAT(lines.back(), ::testing::EndsWith(" exit 0"));
}

}  // namespace

namespace {

TEST(Foundation, SpeedAndNoSoundLeaveAHeadlessRunAsItWas) {
  // Headless time is virtual: --speed paces only the hosts on real time, and
  // --no-sound only silences a sound device. Same screens, same events (the
  // tones included), same virtual times.
  const std::string script =
      "<wait:1000>x<Enter><Enter><Enter><Enter><Enter><Enter>20<Enter>ye01x<wait:100>x<wait:100>x<"
      "Esc><wait:1000>x";
  // The run without extra options is the measure for the others. It must succeed, as two runs that
  // failed alike would also compare equal.
  const RunResult plain = scenario::run_headless(script);
  ASSERT_EQ(plain.status, 0) << plain.err;
  // The speed is given once as a preset after an equals sign and once as a number in the next
  // argument, so both spellings are covered.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--speed=386"}, {"--speed", "1"}, {"--no-sound"}}) {
    const RunResult paced = scenario::run_headless(script, args);
    EXPECT_EQ(paced.status, 0) << args[0] << ": " << paced.err;
    EXPECT_EQ(paced.digest(), plain.digest()) << args[0];
    // An option that has no effect here must be accepted silently, without a warning.
    EXPECT_TRUE(paced.err.empty()) << paced.err;
  }
  EXPECT_THAT(plain.events(), HasSubstr(" tone 220"));  // the chord was there to compare
}

TEST(Foundation, BadSpeedIsOneLineNamingThePresets) {
  const RunResult run = scenario::run_torbanix({"--speed=fast"});
  EXPECT_EQ(run.status, 2);
  // The message lists the presets and the numeric range, so this text has to change together with
  // either of them.
  EXPECT_EQ(run.err,
            "torbanix: unknown speed 'fast' (386, 486, pentium, max, or rows a second from 1 to "
            "100000)\nTry 'torbanix --help'.\n");
}

}  // namespace
