// PrintScreen's file: its name, and that it never replaces a file.
#include "host/common/screenshot.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/working_folder.hpp"
#include "pc/machine.hpp"

namespace {

// Checks that a screenshot's name comes from the local time, with a number added from the second
// try on, and that two shots in a row give two separate PNG files and nothing else.
TEST(Screenshot, NamedAfterTheLocalTime) {
  // The name uses local time, so the zone is fixed; tzset() makes the C library take up the new
  // TZ.
  setenv("TZ", "UTC", 1);
  tzset();
  const std::time_t when = 1798049106;  // 2026-12-23 18:05:06 UTC
  EXPECT_EQ(host::screenshot_name(when, 1), "torbanix-20261223-180506.png");
  EXPECT_EQ(host::screenshot_name(when, 2), "torbanix-20261223-180506-2.png");
}

TEST(Screenshot, ASecondShotOfTheSameSecondGetsANameOfItsOwn) {
  WorkingFolder folder("torbanix-screenshot");
  pc::Machine machine;
  std::string error;
  const std::string first = host::save_screenshot(machine, &error);
  ASSERT_FALSE(first.empty()) << error;
  const std::string second = host::save_screenshot(machine, &error);
  ASSERT_FALSE(second.empty()) << error;
  EXPECT_NE(first, second);
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    ++files;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(entry.path().filename().string().rfind("torbanix-", 0), 0u) << entry.path();
  }
  EXPECT_EQ(files, 2u) << "no temporary left behind";
  // A PNG of the text screen.
  std::ifstream in(first, std::ios::binary);
  char magic[8] = {};
  in.read(magic, 8);
  // A PNG file starts with the byte 89h and then the letters, hence the skip of one.
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

}  // namespace
