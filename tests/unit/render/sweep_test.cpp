// The frames of a sweep: their names, and their values from their index.
#include "render/sweep.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "render/render_command.hpp"

namespace {

// Checks how a sweep derives a frame's file name and its parameters from the frame index alone.
// frame_name places a number counted from 1 before the extension, and frame_options combines that
// name with values between the two ends of each range.
TEST(FrameNameTest, NumberBeforeTheExtension) {
  // Numbers have four digits, or more when the frame count needs them: 10000 frames give 00001. A
  // dot in a folder name or at the start of the file name does not begin an extension.
  const struct {
    std::string output;
    int32_t index, frames;
    std::string name;
  } cases[] = {
      {"film.png", 0, 24, "film-0001.png"},
      {"film.png", 23, 24, "film-0024.png"},
      {"a/b.c/film.tga", 4, 5, "a/b.c/film-0005.tga"},
      {"a.b/film", 0, 2, "a.b/film-0001"},
      {".hidden", 0, 2, ".hidden-0001"},
      {"f.png", 99998, 99999, "f-99999.png"},
      {"f.png", 0, 10000, "f-00001.png"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(frame_name(c.output, c.index, c.frames), c.name) << c.output;
}

TEST(FrameOptionsTest, EachFrameFromItsIndexTheEndsExact) {
  const RenderParse r = parse_render_options(
      {"--frames=7", "--p=0.1:0.7", "--h=0.9:0.3", "--iterations=10:2048", "--output=f.png"});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(frame_options(r.options, 0).params.p, 0.1);
  EXPECT_EQ(frame_options(r.options, 6).params.p, 0.7);
  EXPECT_EQ(frame_options(r.options, 6).params.h, 0.3);
  EXPECT_EQ(frame_options(r.options, 0).params.iterations, 10);
  EXPECT_EQ(frame_options(r.options, 6).params.iterations, 2048);
  // Halfway from 10 to 2048 is 10 + 2038 / 2 = 1029.
  EXPECT_EQ(frame_options(r.options, 3).params.iterations, 1029);
  EXPECT_EQ(frame_options(r.options, 3).output, "f-0004.png");
  for (int i = 0; i < 7; ++i) {
    const double p = frame_options(r.options, i).params.p;
    // The exact comparison holds only if each value is computed from its index; adding up steps
    // would gather rounding errors.
    EXPECT_EQ(p, std::lerp(0.1, 0.7, i / 6.0)) << i;
    if (i > 0) {
      EXPECT_GT(p, frame_options(r.options, i - 1).params.p);
    }
  }
  // One frame: the start.
  const RenderParse one = parse_render_options({"--frames=1", "--p=0.2:0.7", "--output=f.png"});
  // With one frame, index / (frames - 1) would be 0 / 0, so this case needs its own rule.
  ASSERT_TRUE(one.ok);
  EXPECT_EQ(frame_options(one.options, 0).params.p, 0.2);
}

}  // namespace
