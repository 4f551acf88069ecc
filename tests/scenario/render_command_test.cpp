// `torbanix render` run as a program: the files it writes, its refusals, and
// its pictures against the snapshots the interactive program saves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fractal/kernel.hpp"
#include "fractal/palette.hpp"
#include "graphics_scenarios.hpp"
#include "scenario_support.hpp"

namespace {

const MasterPalette kPalette = master_palette();

using scenario::RunOptions;
using scenario::RunResult;

// Checks the files of the render command in three ways: against pixels computed in this process,
// against the PNG form of the same picture, and against snapshots saved by scripted interactive
// sessions. The refusal tests pin the exit status, 2 for bad or absent options and 1 for an output
// that cannot be written, and that no file is left behind. Tests that need two outputs side by
// side hand the first run's directory to the second through RunOptions.
constexpr size_t kSnapshotBytes = 921618;

// The picture in a TARGA file as RGB, top row first.
std::vector<uint8_t> tga_rgb(const std::string& file) {
  std::vector<uint8_t> rgb;
  // Pixel data starts after the 18-byte header and is stored blue, green, red, hence the reversed
  // indexes. The bound drops an incomplete last pixel, and a file of 18 bytes or fewer gives an
  // empty result. Rows are copied in file order, without flipping.
  for (size_t i = 18; i + 2 < file.size(); i += 3) {
    rgb.insert(rgb.end(), {uint8_t(file[i + 2]), uint8_t(file[i + 1]), uint8_t(file[i])});
  }
  return rgb;
}

TEST(RenderCommand, WritesTheDefaultPicture) {
  const RunResult run = scenario::run_torbanix({"render", "--output=default.tga"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.files(), (std::vector<std::string>{"default.tga"}));
  const std::string file = run.file("default.tga");
  ASSERT_EQ(file.size(), kSnapshotBytes);
  EXPECT_EQ(file.substr(0, 18),
            std::string("\0\0\2\0\0\0\0\0\0\0\0\0\x80\x02\xE0\x01\x18\x20", 18));

  // A sample of pixels against the plain loop; the left column is black.
  const RenderView view = make_render_view(FractalParams{0, 6, 0, 4.5, 0.5, 0.5, 256}, 640, 480);
  const std::vector<uint8_t> rgb = tga_rgb(file);
  for (int y = 0; y < 480; y += 17) {
    for (int k = 0; k < 640; k += 13) {
      const PaletteEntry& e = kPalette[size_t(pixel_color_index(view, k, 479 - y))];
      const size_t at = (size_t(y) * 640 + size_t(k)) * 3;
      ASSERT_EQ((std::vector<int>{rgb[at], rgb[at + 1], rgb[at + 2]}),
                (std::vector<int>{e.red, e.green, e.blue}))
          << "pixel " << k << "," << y;
    }
    ASSERT_EQ((std::vector<int>{rgb[size_t(y) * 1920], rgb[size_t(y) * 1920 + 1],
                                rgb[size_t(y) * 1920 + 2]}),
              (std::vector<int>{0, 0, 0}));
  }
}

struct Refused {
  std::vector<std::string> args;
  std::string message;
};

TEST(RenderCommand, RefusesBadValuesWithStatusTwoAndNoFile) {
  // Each message is searched for as a part of standard error, so a case may quote just the range
  // it expects. The size case is one past the width limit.
  const Refused cases[] = {
      {{"--h=1.5"}, "--h must be a number strictly between 0 and 1"},
      {{"--xmin=abc"}, "--xmin must be a number from -8 to 8"},
      {{"--iterations=0"}, "from 1 to 2048"},
      {{"--size=16385x2"}, "from 1 to 16384"},
      {{"--frobnicate"}, "unknown option"},
  };
  for (const Refused& c : cases) {
    // A valid output name goes in first, so the refusal comes from the case's own option and not
    // from a lack of --output.
    std::vector<std::string> args = {"render", "--output=pic.tga"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = scenario::run_torbanix(args);
    EXPECT_EQ(run.status, 2) << c.args[0];
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(run.files().empty()) << c.args[0];
    EXPECT_EQ(run.out, "");
  }
  const RunResult no_output = scenario::run_torbanix({"render"});
  EXPECT_EQ(no_output.status, 2);
  EXPECT_NE(no_output.err.find("--output"), std::string::npos);
}

TEST(RenderCommand, PngHoldsTheSamePictureAsTarga) {
  const RunResult tga =
      scenario::run_torbanix({"render", "--size=200x150", "--scheme=c", "--output=p.tga"});
  ASSERT_EQ(tga.status, 0) << tga.err;
  RunOptions same_dir;
  same_dir.dir = tga.dir;
  const RunResult png = scenario::run_torbanix(
      {"render", "--size=200x150", "--scheme=c", "--output=p.png"}, same_dir);
  ASSERT_EQ(png.status, 0) << png.err;
  // The two formats encode differently, so the comparison is made on decoded RGB, not on file
  // bytes.
  const scenario::Picture picture = scenario::read_png(png.cwd() / "p.png");
  EXPECT_EQ(picture.width, 200);
  EXPECT_EQ(picture.height, 150);
  EXPECT_TRUE(picture.rgb == tga_rgb(tga.file("p.tga")));
  EXPECT_EQ(png.files(), (std::vector<std::string>{"p.png", "p.tga"}));
}

TEST(RenderCommand, UnwritableOutputIsAnErrorWithNoFile) {
  const RunResult run = scenario::run_torbanix({"render", "--size=4x4", "--output=missing/p.tga"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("missing/p.tga"), std::string::npos) << run.err;
  EXPECT_TRUE(run.files().empty());
}

// A picture that needs a scratch file (dithered rows come bottom row first)
// written to a stream: the message names the folder the scratch file was to
// go in, and where that folder came from.
TEST(RenderCommand, AScratchFileThatCannotBeMadeNamesItsFolder) {
  RunOptions options;
  options.dir = std::make_shared<scenario::TempDir>();
  const std::string missing = (options.dir->path() / "missing").string();
  options.env.emplace_back("TMPDIR", missing);
  const RunResult run =
      scenario::run_torbanix({"render", "--size=8x6", "--scheme=c", "--output=-"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "torbanix render: cannot make a scratch file for - in " + missing +
                         " (TMPDIR): No such file or directory\n");
  EXPECT_TRUE(run.out.empty());
}

// The default view, drawn by the program in each scheme and saved with Tab,
// and the render command's file of the same picture: the same bytes.
struct SchemeRun {
  std::string letter;
  std::string keys_to_picture;  // menu letter and what follows up to the picture
  // Script appended once the picture has been started, before Tab saves it; its value differs
  // between true colour and the 256-colour menu entries.
  std::string answer_wait;
};

class RenderMatchesSnapshot : public ::testing::TestWithParam<SchemeRun> {};

TEST_P(RenderMatchesSnapshot, ByteForByte) {
  using namespace graphics_scenarios;
  const SchemeRun& s = GetParam();
  const RunResult run =
      scenario::run_headless(kLeaveIntro + kAcceptForm + s.keys_to_picture + s.answer_wait +
                             "<Tab><wait:100>x<wait:100>x<wait:100>x<Esc><poll:1>x");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.files(), (std::vector<std::string>{"torban00.tga"}));

  RunOptions same_dir;
  same_dir.dir = run.dir;
  const RunResult render =
      scenario::run_torbanix({"render", "--scheme=" + s.letter, "--output=r.tga"}, same_dir);
  ASSERT_EQ(render.status, 0) << render.err;
  const std::string snapshot = run.file("torban00.tga");
  const std::string file = render.file("r.tga");
  // Ensures a full-size snapshot, so two equally short files cannot pass as a match.
  ASSERT_EQ(snapshot.size(), kSnapshotBytes);
  EXPECT_TRUE(file == snapshot) << "scheme " << s.letter;
}

// Corners typed 1e-8 apart whose doubles lie a hair closer: the form widens
// the view to 1e-8 as doubles, and render draws that same picture and says
// so (drawn from the typed doubles, some 4,000 pixels of this view differ).
TEST(RenderCommand, CornersTheFormWidensGiveTheSnapshotsPicture) {
  using namespace graphics_scenarios;
  const RunResult run = scenario::run_headless(
      kLeaveIntro +
      "0.9<Enter>0.90000001<Enter>1<Enter>1.00001<Enter>0.9<Enter>0.9<Enter>512<Enter>y" + "e01x" +
      kAfterTrueColour + "<Tab><wait:100>x<wait:100>x<wait:100>x<Esc><poll:1>x");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.files(), (std::vector<std::string>{"torban00.tga"}));

  RunOptions same_dir;
  same_dir.dir = run.dir;
  const RunResult render = scenario::run_torbanix(
      {"render", "--xmin=0.9", "--xmax=0.90000001", "--ymin=1", "--ymax=1.00001", "--h=0.9",
       "--p=0.9", "--iterations=512", "--output=r.tga"},
      same_dir);
  ASSERT_EQ(render.status, 0) << render.err;
  EXPECT_NE(render.err.find("torbanix render: --xmax lies less than 1e-8 from --xmin"),
            std::string::npos)
      << render.err;
  EXPECT_TRUE(render.file("r.tga") == run.file("torban00.tga"));
}

// The same corners in a sweep: each frame is drawn by the rule, and the
// typed value it moves is said once, not once a frame; the first frame is
// the picture of the same values.
TEST(RenderCommand, ASweepSaysATypedValueTheFormWidensOnce) {
  const std::vector<std::string> view = {"render",   "--xmin=0.9",      "--xmax=0.90000001",
                                         "--ymin=1", "--iterations=64", "--size=64x48"};
  std::vector<std::string> sweep = view;
  sweep.insert(sweep.end(), {"--ymax=1.00001:1.0001", "--frames=3", "--output=f.png"});
  const RunResult frames = scenario::run_torbanix(sweep);
  ASSERT_EQ(frames.status, 0) << frames.err;
  const std::string note = "torbanix render: --xmax lies less than 1e-8 from --xmin as a double";
  const std::size_t at = frames.err.find(note + " in frame 1; drawn with xmax=");
  ASSERT_NE(at, std::string::npos) << frames.err;
  EXPECT_EQ(frames.err.find(note, at + 1), std::string::npos) << frames.err;

  RunOptions same_dir;
  same_dir.dir = frames.dir;
  std::vector<std::string> single = view;
  single.insert(single.end(), {"--ymax=1.00001", "--output=one.png"});
  const RunResult one = scenario::run_torbanix(single, same_dir);
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_TRUE(one.file("one.png") == frames.file("f-0001.png"));
}

// Scheme e needs further keys after its menu letter, while the other four are chosen by the letter
// alone.
INSTANTIATE_TEST_SUITE_P(Schemes, RenderMatchesSnapshot,
                         ::testing::Values(SchemeRun{"e", "e01x",
                                                     graphics_scenarios::kAfterTrueColour},
                                           SchemeRun{"a", "a", graphics_scenarios::kAfterMenu256},
                                           SchemeRun{"b", "b", graphics_scenarios::kAfterMenu256},
                                           SchemeRun{"c", "c", graphics_scenarios::kAfterMenu256},
                                           SchemeRun{"d", "d", graphics_scenarios::kAfterMenu256}),
                         [](const auto& info) { return "scheme_" + info.param.letter; });

}  // namespace
