// Where the configuration file and a desktop launch's pictures go, and how
// the file's lines become options.
#include "host/common/config_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/working_folder.hpp"

namespace {

namespace fs = std::filesystem;

// An absolute xdg folder wins. A null, empty or relative one falls back to .config under home, and
// with neither there is no place to look, so the path is empty.
TEST(ConfigFilePlace, FromTheBaseDirectories) {
  const struct {
    const char* xdg;
    const char* home;
    const char* path;
  } cases[] = {
      {"/x/conf", "/home/a", "/x/conf/torbanix/torbanix.conf"},
      {nullptr, "/home/a", "/home/a/.config/torbanix/torbanix.conf"},
      {"relative", "/home/a", "/home/a/.config/torbanix/torbanix.conf"},  // ignored, as specified
      {"", "/home/a", "/home/a/.config/torbanix/torbanix.conf"},
      {nullptr, nullptr, ""},
  };
  // A null xdg is printed as "(unset)", since streaming a null char pointer is undefined.
  for (const auto& c : cases)
    EXPECT_EQ(host::default_config_path(c.xdg, c.home), c.path) << (c.xdg ? c.xdg : "(unset)");
}

TEST(ConfigFileLines, OneOptionALineCommentsAndBlanksLeftOut) {
  WorkingFolder folder("torbanix-config-lines");
  // The unnamed stream closes at the end of the statement, so the text is on disk before it is
  // read. The last line has no newline and must still count.
  std::ofstream("a.conf")
      << "# a comment\n\n   --speed=486  \r\n--scale 2\n\t# indented\n--no-sound";
  std::vector<host::ConfigArgument> lines;
  std::string error;
  ASSERT_TRUE(host::read_config_file("a.conf", true, &lines, &error)) << error;
  ASSERT_EQ(lines.size(), 3u);
  // Numbers count from 1 and include skipped lines: the comment is 1, the blank 2, so --speed is
  // on 3.
  EXPECT_EQ(lines[0].line, 3);
  EXPECT_EQ(lines[0].words, (std::vector<std::string>{"--speed=486"}));
  EXPECT_EQ(lines[1].line, 4);
  // A space splits name from value into two words, while the "=" form above stays one.
  EXPECT_EQ(lines[1].words, (std::vector<std::string>{"--scale", "2"}));
  EXPECT_EQ(lines[2].words, (std::vector<std::string>{"--no-sound"}));
  lines.clear();
  // With false as the second argument a missing file is no error and adds no lines.
  EXPECT_TRUE(host::read_config_file("missing.conf", false, &lines, &error));
  EXPECT_TRUE(lines.empty());
}

TEST(PicturesFolder, FromTheEnvironmentOrTheUserDirsFile) {
  WorkingFolder folder("torbanix-pictures");
  const std::string here = fs::current_path().string();
  fs::create_directory("conf");
  std::ofstream("conf/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                          "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                          "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  EXPECT_EQ(host::pictures_folder("/p", here + "/conf", "/home/a"), "/p");
  // $HOME in the file's value is replaced by the home argument, giving /home/a/Bilder.
  EXPECT_EQ(host::pictures_folder(nullptr, here + "/conf", "/home/a"), "/home/a/Bilder");
  EXPECT_EQ(host::pictures_folder(nullptr, here + "/none", "/home/a"), "");

  // An existing pictures folder gets a TORBANIX folder; without one the
  // home folder serves.
  fs::create_directory("Pictures");
  std::string error;
  EXPECT_EQ(host::desktop_output_folder(here + "/Pictures", here.c_str(), &error),
            here + "/Pictures/TORBANIX");
  EXPECT_TRUE(fs::is_directory("Pictures/TORBANIX"));
  // The second call finds TORBANIX already there and must still succeed.
  EXPECT_EQ(host::desktop_output_folder(here + "/Pictures", here.c_str(), &error),
            here + "/Pictures/TORBANIX");
  EXPECT_EQ(host::desktop_output_folder(here + "/Missing", here.c_str(), &error), here);
  // With neither folder usable the result is empty and the error says why.
  EXPECT_EQ(host::desktop_output_folder("", "/no/such/home", &error), "");
  EXPECT_FALSE(error.empty());
}

}  // namespace
