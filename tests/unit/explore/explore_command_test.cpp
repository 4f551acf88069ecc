// The explore command's options: render's view options, checked and worded
// as render checks them, and the window's own.
#include "explore/explore_command.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/render_command.hpp"
#include "sys/png_writer.hpp"
#include "support/working_folder.hpp"

namespace explore {
namespace {

// Parses argument lists, and PNG files written on the spot, and checks the refusal or the starting
// view that comes out. The view is held as a centre and two spans, so the tests that give corners
// expect the midpoint and the distance between them. The tests with files work in a WorkingFolder,
// which lets them use bare file names and clears the files away at the end.
TEST(ExploreOptions, BadValuesAreRefusedWithOneLineNamingTheLimit) {
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  // Only a part of each message is listed, enough to name the limit. --output and --frames are
  // options of render, which the explorer must not know.
  const Case cases[] = {
      {{"--xmin=-9"}, "--xmin must be a number from -8 to 8"},
      {{"--h=1"}, "--h must be a number strictly between 0 and 1"},
      {{"--iterations=4096"}, "--iterations must be a whole number from 1 to 2048"},
      {{"--scheme=f"}, "--scheme must be one of a, b, c, d, e"},
      {{"--size=0x10"}, "--size must be WIDTHxHEIGHT"},
      {{"--xmin=1", "--xmax=1.000000001"}, "at least 1e-8 apart"},
      {{"--center=7.5,0", "--width=2"}, "the view must stay within x from -8 to 8"},
      {{"--output=x.png"}, "unknown option"},
      {{"--frames=3"}, "unknown option"},
      {{"--from=missing.png"}, "missing.png"},
  };
  for (const Case& c : cases) {
    const ExploreParse parsed = parse_explore_options(c.args);
    EXPECT_FALSE(parsed.ok) << c.args[0];
    EXPECT_NE(parsed.error.find(c.said), std::string::npos) << parsed.error;
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << parsed.error;
  }
}

TEST(ExploreOptions, AFileWithoutParametersIsRefused) {
  WorkingFolder folder("torbanix-explore-options");
  // Four pixels of three bytes make a valid 2x2 picture, so the refusal has to come from the
  // absent parameters and not from a file that cannot be read.
  const uint8_t rgb[3 * 4] = {};
  std::string error;
  ASSERT_TRUE(sys::write_png_file("plain.png", 2, 2, rgb, {}, true, &error)) << error;
  const ExploreParse parsed = parse_explore_options({"--from=plain.png"});
  EXPECT_FALSE(parsed.ok);
  EXPECT_NE(parsed.error.find("holds no torbanix parameters"), std::string::npos) << parsed.error;
}

// Of a --from file the explorer takes the view only: a tile's file opens
// the whole picture's view, at the window's size.
TEST(ExploreOptions, AFileGivesItsViewNotItsPicture) {
  WorkingFolder folder("torbanix-explore-from");
  const RenderParse tile =
      parse_render_options({"--xmin=1", "--xmax=3", "--ymin=-1", "--ymax=0.5", "--size=8x6",
                            "--tile=2/3", "--iterations=16", "--output=t.png"});
  ASSERT_TRUE(tile.ok) << tile.error;
  std::string error;
  ASSERT_EQ(run_render(tile.options, &error), 0) << error;
  const ExploreParse parsed = parse_explore_options({"--from=" + tile.options.output});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  // The centre is (1 + 3) / 2 = 2 and (-1 + 0.5) / 2 = -0.25, and the spans are 2 and 1.5: the
  // whole picture, not the one tile that the file shows. These values are exact in binary, so they
  // can be compared for equality.
  EXPECT_EQ(parsed.settings.start.cx, 2.0);
  EXPECT_EQ(parsed.settings.start.cy, -0.25);
  EXPECT_EQ(parsed.settings.start.span_x, 2.0);
  EXPECT_EQ(parsed.settings.start.span_y, 1.5);
  EXPECT_EQ(parsed.settings.start.iterations, 16);
  // The file's picture was asked for at 8x6; the window keeps its default width, and the size does
  // not count as given.
  EXPECT_EQ(parsed.settings.width, 1280);
  EXPECT_FALSE(parsed.settings.size_given);
}

TEST(ExploreOptions, TheViewOptionsGiveTheStartingView) {
  // No height is given with --center and --width, so it follows from the window's shape: 0.5 x 3 /
  // 4 = 0.375.
  const ExploreParse centre = parse_explore_options({"--center=1,-2", "--width=0.5", "--p=0.25"});
  ASSERT_TRUE(centre.ok) << centre.error;
  EXPECT_EQ(centre.settings.start.cx, 1.0);
  EXPECT_EQ(centre.settings.start.cy, -2.0);
  EXPECT_EQ(centre.settings.start.span_x, 0.5);
  EXPECT_EQ(centre.settings.start.span_y, 0.375);  // the default window's 4:3
  EXPECT_EQ(centre.settings.start.p, 0.25);
  EXPECT_EQ(centre.settings.width, 1280);
  EXPECT_FALSE(centre.settings.size_given);

  // With corners given, the shape of the window does not change the view: the spans stay 1 by 3
  // although 300x200 is wider than high.
  const ExploreParse corners =
      parse_explore_options({"--xmin=2", "--xmax=1", "--ymin=0", "--ymax=3", "--size=300x200",
                             "--scheme=c", "--iterations=64", "--fullscreen"});
  ASSERT_TRUE(corners.ok) << corners.error;
  EXPECT_EQ(corners.settings.start.cx, 1.5);
  EXPECT_EQ(corners.settings.start.span_x, 1.0);  // a reversed range is the same view
  EXPECT_EQ(corners.settings.start.span_y, 3.0);
  EXPECT_EQ(corners.settings.start.scheme, SCHEME_DITHER);
  EXPECT_EQ(corners.settings.start.iterations, 64);
  EXPECT_EQ(corners.settings.width, 300);
  EXPECT_TRUE(corners.settings.size_given);
  EXPECT_TRUE(corners.settings.fullscreen);
}

}  // namespace
}  // namespace explore
