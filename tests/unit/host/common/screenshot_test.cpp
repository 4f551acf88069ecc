// The save key's file: its name, that it never replaces a file, and the
// parameters of a finished picture in it.
#include "host/common/screenshot.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "pc/machine.hpp"
#include "render/png_parameters.hpp"
#include "support/working_folder.hpp"

namespace {

TEST(Screenshot, NamedAfterTheLocalTime) {
  // The name uses local time, so the zone is fixed to make the expected text the same on every
  // machine. tzset makes the C library take up the new value.
  setenv("TZ", "UTC", 1);
  tzset();
  const std::time_t when = 1798049106;  // 2026-12-23 18:05:06 UTC
  EXPECT_EQ(host::screenshot_name(when, 1), "torbanix-20261223-180506.png");
  // The number shows in the name only from 2 on; a first shot has no suffix.
  EXPECT_EQ(host::screenshot_name(when, 2), "torbanix-20261223-180506-2.png");
}

// Two saves in a row usually fall in the same second, and the second must then pick another name.
// If the clock ticks between them the names differ anyway, so the test does not depend on timing.
TEST(Screenshot, ASecondShotOfTheSameSecondGetsANameOfItsOwn) {
  WorkingFolder folder("torbanix-screenshot");
  pc::Machine machine;
  std::string error;
  const std::string first = host::save_screenshot(machine, {}, &error);
  ASSERT_FALSE(first.empty()) << error;
  const std::string second = host::save_screenshot(machine, {}, &error);
  ASSERT_FALSE(second.empty()) << error;
  EXPECT_NE(first, second);
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    ++files;
    // rfind with position 0 matches only at the start, which makes this a prefix test.
    EXPECT_EQ(entry.path().filename().string().rfind("torbanix-", 0), 0u) << entry.path();
  }
  EXPECT_EQ(files, 2u) << "no temporary left behind";
  // A PNG of the text screen.
  std::ifstream in(first, std::ios::binary);
  // The PNG signature has its letters in bytes 1 to 3, after a non-ASCII byte. The zeroed buffer
  // makes a short read fail the comparison.
  char magic[8] = {};
  in.read(magic, 8);
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

// Not every entry becomes an option of the suggested command: kernel and Software are left out,
// and size is replaced by a larger one.
const sys::PngText kPicture = {{"xmin", "0"},
                               {"xmax", "6"},
                               {"ymin", "0"},
                               {"ymax", "4.5"},
                               {"h", "0.5"},
                               {"p", "0.1"},
                               {"iterations", "16"},
                               {"scheme", "e"},
                               {"size", "640x480"},
                               {"kernel", "x87"},
                               {"Software", "torbanix 1"}};

TEST(Screenshot, AFinishedPictureCarriesItsParametersAndTheCommandToRenderIt) {
  WorkingFolder folder("torbanix-screenshot-picture");
  pc::Machine machine;
  int asked = 0;
  // The counter shows when the callback runs: not at all for an unfinished picture, once for a
  // finished one.
  const host::DescribePicture describe = [&] {
    ++asked;
    return kPicture;
  };
  // Not finished (the form, a picture stopped by a key): a plain file.
  host::ScreenshotReport plain = host::take_screenshot(machine, describe);
  ASSERT_FALSE(plain.name.empty()) << plain.message;
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(plain.message, "the screen is saved as " + plain.name);
  std::vector<std::string> options;
  std::string error;
  // A plain file has no parameters to read back, so this must fail.
  EXPECT_FALSE(options_from_png(plain.name, &options, &error));

  machine.mark_finished_picture();
  const host::ScreenshotReport shot = host::take_screenshot(machine, describe);
  ASSERT_FALSE(shot.name.empty()) << shot.message;
  EXPECT_EQ(asked, 1);
  // Four characters are dropped for ".png", leaving the stem for the "-large.png" name.
  const std::string stem = shot.name.substr(0, shot.name.size() - 4);
  // The suggested size is four times each side of the picture: 640x480 becomes 2560x1920.
  EXPECT_EQ(shot.message, "the screen is saved as " + shot.name +
                              "; to render it larger: torbanix render --from=" + shot.name +
                              " --size=2560x1920 --output=" + stem + "-large.png");
  ASSERT_TRUE(options_from_png(shot.name, &options, &error)) << error;
  EXPECT_NE(std::find(options.begin(), options.end(), "--p=0.1"), options.end());
  // The file itself keeps the size the picture was drawn at; only the command asks for more.
  EXPECT_NE(std::find(options.begin(), options.end(), "--size=640x480"), options.end());

  // A snapshot of it names the same parameters; a mode set ends the picture.
  EXPECT_EQ(host::snapshot_message(machine, describe, "torban00.tga"),
            "torban00.tga is saved; to render it larger: torbanix render --xmin=0 --xmax=6 "
            "--ymin=0 --ymax=4.5 --h=0.5 --p=0.1 --iterations=16 --scheme=e --size=2560x1920 "
            "--output=torban00-large.png");
  pc::Regs regs;
  // AH 0 is the BIOS call to set a mode and AL 3 the 80 by 25 text mode. After it there is no
  // finished picture, so the message is empty.
  regs.ax = 0x0003;
  machine.int10(regs);
  EXPECT_EQ(host::snapshot_message(machine, describe, "torban01.tga"), "");
}

// A word is quoted only when it needs it, and then as a whole, option name included. Single quotes
// keep $(x) from being run. A quote inside closes the quoting, adds an escaped quote and opens it
// again, so it's becomes it'\''s.
TEST(Screenshot, TheCommandQuotesWhatAShellWouldTakeApart) {
  const struct {
    const char* output;
    const char* word;
  } cases[] = {
      {"plain-1.png", "--output=plain-1.png"},
      {"two words.png", "'--output=two words.png'"},
      {"it's$(x).png", "'--output=it'\\''s$(x).png'"},
  };
  for (const auto& c : cases) {
    // These parameters have no size, and the command then has no --size either.
    const std::string command = host::render_command_for({{"p", "0.5"}}, c.output);
    EXPECT_EQ(command, std::string("torbanix render --p=0.5 ") + c.word) << c.output;
  }
}

}  // namespace
