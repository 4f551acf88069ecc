// A picture traced back to its view: the parameters kept in the PNG, made
// again by --from at the same size (the same bytes) and at another (the
// direct render at that size), and the view given by its centre and width.
#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include "scenario_support.hpp"

namespace {

using scenario::RunResult;

// Every option of a picture, with values that need all their digits.
const std::vector<std::string> kView = {"--xmin=0.30000000000000004",
                                        "--xmax=5.7390851332151607",
                                        "--ymin=-0.1",
                                        "--ymax=4.4",
                                        "--h=0.7390851332151607",
                                        "--p=0.45",
                                        "--iterations=77",
                                        "--scheme=d"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(RenderFrom, SameSizeGivesTheSameBytesAnotherSizeTheDirectRender) {
  const auto dir = std::make_shared<scenario::TempDir>();
  const RunResult first =
      scenario::run_render(dir, with(kView, {"--size=160x120", "--output=first.png"}));
  ASSERT_EQ(first.status, 0) << first.err;

  const RunResult again = scenario::run_render(dir, {"--from", "first.png", "--output=again.png"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "");
  EXPECT_TRUE(again.file("again.png") == first.file("first.png"))
      << "the same parameters to the last bit";

  const RunResult larger =
      scenario::run_render(dir, {"--from=first.png", "--size=212x159", "--output=larger.png"});
  ASSERT_EQ(larger.status, 0) << larger.err;
  const RunResult direct =
      scenario::run_render(dir, with(kView, {"--size=212x159", "--output=direct.png"}));
  ASSERT_EQ(direct.status, 0) << direct.err;
  EXPECT_TRUE(larger.file("larger.png") == direct.file("direct.png"));
  EXPECT_EQ(scenario::read_png(dir->path() / "larger.png").width, 212);

  // An option beside --from overrides the file's, wherever it stands.
  const RunResult other_p = scenario::run_render(
      dir, {"--p=0.5", "--from=first.png", "--size=212x159", "--output=p.png"});
  ASSERT_EQ(other_p.status, 0) << other_p.err;
  const RunResult direct_p = scenario::run_render(
      dir, with(kView, {"--p=0.5", "--size=212x159", "--output=direct_p.png"}));
  EXPECT_TRUE(other_p.file("p.png") == direct_p.file("direct_p.png"));
  EXPECT_FALSE(other_p.file("p.png") == direct.file("direct.png"));
}

// A PNG without the parameters, a file that is no PNG, a missing file: status
// 2, a message that says what is wrong, and no file made.
TEST(RenderFrom, AFileWithoutParametersIsRefused) {
  const auto dir = std::make_shared<scenario::TempDir>();
  {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 4;
    image.height = 3;
    image.format = PNG_FORMAT_RGB;
    const std::vector<uint8_t> rgb(4 * 3 * 3, 0x80);
    ASSERT_TRUE(png_image_write_to_file(&image, (dir->path() / "plain.png").c_str(), 0, rgb.data(),
                                        0, nullptr));
  }
  {
    std::FILE* f = std::fopen((dir->path() / "text.png").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a picture\n", f);
    std::fclose(f);
  }
  const struct {
    std::string file;
    std::string message;
  } cases[] = {{"plain.png", "plain.png holds no torbanix parameters"},
               {"text.png", "text.png is not a PNG file"},
               {"missing.png", "cannot read missing.png: No such file or directory"}};
  for (const auto& c : cases) {
    const RunResult run = scenario::run_render(dir, {"--from=" + c.file, "--output=out.png"});
    EXPECT_EQ(run.status, 2) << c.file;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.files(), (std::vector<std::string>{"plain.png", "text.png"})) << c.file;
  }
}

TEST(RenderCentre, EqualsTheCornerForm) {
  const auto dir = std::make_shared<scenario::TempDir>();
  // 2 wide around (1, 1) at 4:3 is 0..2 by 0.25..1.75.
  const RunResult centre =
      scenario::run_render(dir, {"--center=1,1", "--width=2", "--size=160x120", "--output=c.png"});
  ASSERT_EQ(centre.status, 0) << centre.err;
  const RunResult corners = scenario::run_render(
      dir,
      {"--xmin=0", "--xmax=2", "--ymin=0.25", "--ymax=1.75", "--size=160x120", "--output=k.png"});
  ASSERT_EQ(corners.status, 0) << corners.err;
  EXPECT_TRUE(centre.file("c.png") == corners.file("k.png"));

  // The height follows the size given: 2 wide at 200x50 is 0.5 high.
  const RunResult wide =
      scenario::run_render(dir, {"--center=1,1", "--width=2", "--size=200x50", "--output=w.png"});
  const RunResult wide_corners = scenario::run_render(
      dir,
      {"--xmin=0", "--xmax=2", "--ymin=0.75", "--ymax=1.25", "--size=200x50", "--output=wk.png"});
  ASSERT_EQ(wide.status, 0) << wide.err;
  EXPECT_TRUE(wide.file("w.png") == wide_corners.file("wk.png"));

  // Corners and a centre together are ambiguous.
  const RunResult both = scenario::run_render(dir, {"--center=1,1", "--xmin=0", "--output=x.png"});
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("not both"), std::string::npos) << both.err;
  const RunResult outside =
      scenario::run_render(dir, {"--center=7,0", "--width=4", "--output=x.png"});
  EXPECT_EQ(outside.status, 2);
  EXPECT_NE(outside.err.find("within x from -8 to 8"), std::string::npos) << outside.err;
}

}  // namespace
