// The render command: its options, and the picture files it writes, against
// the plain per-pixel loop and against the interactive program's snapshots.
#include "render/render_command.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "support/graphics_fixture.hpp"
#include "support/png_reading.hpp"
#include "support/working_folder.hpp"
#include "fractal/kernel.hpp"
#include "fractal/palette.hpp"
#include "fractal/renderer.hpp"
#include "schemes/schemes.hpp"

namespace {

namespace fs = std::filesystem;

// Tests the render command from its option strings to the finished file. The first tests look only
// at what parse_render_options accepts, fills in or refuses. The file tests run in a working
// folder of their own and compare the written bytes with the kernel's colours, with the same
// picture in the other format, and with a snapshot saved by the interactive program on an emulated
// machine. Failed runs are also checked for what they leave on disk.
RenderParse parse(std::vector<std::string> args) { return parse_render_options(args); }

TEST(RenderOptionsTest, DefaultsAreTheStartUpParameters) {
  const RenderParse r = parse({"--output=x.tga"});
  ASSERT_TRUE(r.ok) << r.error;
  const FractalParams& p = r.options.params;
  // The six doubles are compared exactly, in one check that prints them all when one is off.
  EXPECT_EQ((std::vector<double>{p.xmin, p.xmax, p.ymin, p.ymax, p.h, p.p}),
            (std::vector<double>{0, 6, 0, 4.5, 0.5, 0.5}));
  EXPECT_EQ(p.iterations, 256);
  EXPECT_EQ(r.options.width, 640);
  EXPECT_EQ(r.options.height, 480);
  EXPECT_EQ(r.options.scheme, SCHEME_TRUECOLOR);
  EXPECT_EQ(r.options.threads, 0);
  EXPECT_EQ(r.options.output, "x.tga");
}

TEST(RenderOptionsTest, EveryOptionIsTaken) {
  // Sits at the edges of what is allowed: xmin above xmax, which mirrors the picture, the largest
  // iteration count and width, a height of 1, and a capital scheme letter.
  const RenderParse r = parse({"--xmin=6", "--xmax=-8", "--ymin=-6", "--ymax=6", "--h=0.739",
                               "--p=1e-8", "--iterations=2048", "--size=16384x1", "--scheme=C",
                               "--threads=3", "--output=dir/a.png"});
  ASSERT_TRUE(r.ok) << r.error;
  const FractalParams& p = r.options.params;
  EXPECT_EQ((std::vector<double>{p.xmin, p.xmax, p.ymin, p.ymax, p.h, p.p}),
            (std::vector<double>{6, -8, -6, 6, 0.739, 1e-8}));
  EXPECT_EQ(p.iterations, 2048);
  EXPECT_EQ(r.options.width, 16384);
  EXPECT_EQ(r.options.height, 1);
  EXPECT_EQ(r.options.scheme, SCHEME_DITHER);
  EXPECT_EQ(r.options.threads, 3);
  EXPECT_EQ(r.options.output, "dir/a.png");

  // The letters stand in the order of the scheme numbers: e is 0, then a to d are 1 to 4.
  const char* letters = "eabcd";
  for (int s = 0; s < 5; ++s) {
    EXPECT_EQ(parse({"--output=o.tga", std::string("--scheme=") + letters[s]}).options.scheme, s);
  }
}

struct Refusal {
  std::string arg;
  std::string message_part;
};

TEST(RenderOptionsTest, RefusesBadValuesNamingTheRange) {
  const Refusal cases[] = {
      {"--h=1.5", "strictly between 0 and 1"},
      {"--h=0", "strictly between 0 and 1"},
      {"--p=1", "strictly between 0 and 1"},
      {"--p=-0.5", "strictly between 0 and 1"},
      {"--xmin=abc", "--xmin must be a number from -8 to 8"},
      {"--xmax=8.0001", "from -8 to 8"},
      {"--ymin=-6.5", "from -6 to 6"},
      {"--ymax=", "from -6 to 6"},
      {"--xmin=nan", "from -8 to 8"},
      {"--xmin=inf", "from -8 to 8"},
      {"--xmin=0x1", "from -8 to 8"},
      {"--xmin= 1", "from -8 to 8"},
      {"--xmin=1.2.3", "from -8 to 8"},
      {"--iterations=0", "from 1 to 2048"},
      {"--iterations=2049", "from 1 to 2048"},
      {"--iterations=2.5", "from 1 to 2048"},
      {"--iterations=99999999999999", "from 1 to 2048"},
      {"--size=0x10", "from 1 to 16384"},
      {"--size=16385x1", "from 1 to 16384"},
      {"--size=640", "WIDTHxHEIGHT"},
      {"--size=640x", "WIDTHxHEIGHT"},
      {"--size=x480", "WIDTHxHEIGHT"},
      {"--size=+640x480", "WIDTHxHEIGHT"},
      {"--size=640x480x2", "WIDTHxHEIGHT"},
      {"--scheme=f", "a, b, c, d, e"},
      {"--scheme=ab", "a, b, c, d, e"},
      {"--threads=-1", "--threads"},
      {"--output=", "--output"},
      {"--colour=red", "unknown option"},
      {"--h", "--h needs a value"},
      {"extra", "unknown argument 'extra'"},
      {"--output=x.jpg", "must end in .png, .tga, .mp4 or .webm"},
      {"--output=png", "must end in .png, .tga, .mp4 or .webm"},
      {"--output=dir.png/x", "must end in .png, .tga, .mp4 or .webm"},
  };
  for (const Refusal& c : cases) {
    // A good output comes first, so the refusal can only be due to the argument under test. In the
    // --output cases it is the second value that must be refused.
    const RenderParse r = parse({"--output=x.tga", c.arg});
    EXPECT_FALSE(r.ok) << c.arg;
    EXPECT_NE(r.error.find(c.message_part), std::string::npos) << c.arg << ": " << r.error;
  }
  EXPECT_FALSE(parse({}).ok);
  // With the other option valid, the message must name the one that is missing.
  EXPECT_NE(parse({"--h=0.3"}).error.find("--output"), std::string::npos);
  // The ends may not lie too close together: a span of about 1e-9 is refused and one of 2e-8 is
  // taken.
  EXPECT_FALSE(parse({"--output=x.tga", "--xmin=1", "--xmax=1.000000001"}).ok);
  EXPECT_TRUE(parse({"--output=x.tga", "--xmin=1", "--xmax=1.00000002"}).ok);
  // Help is accepted without an output, which is otherwise required.
  EXPECT_TRUE(parse({"--help"}).ok);
}

// A fresh working folder per test.
class RenderFileTest : public graphics_test::GraphicsScreenTest {
 protected:
  std::optional<WorkingFolder> folder;
  // Each test starts in an empty folder, since the tests share names such as pic.tga and some
  // expect to find nothing else there.
  void SetUp() override {
    folder.emplace("torbanix-render");
    reset_program_state();
  }
  void TearDown() override {
    folder.reset();
    GraphicsScreenTest::TearDown();
  }

  static std::vector<uint8_t> bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
  }

  // Top row first, red, green, blue.
  static std::vector<uint8_t> rgb_of_tga(const std::vector<uint8_t>& tga, int width, int height) {
    std::vector<uint8_t> rgb;
    // Skips the 18-byte header and stops after width * height pixels, so bytes that follow the
    // picture are not taken for colours.
    for (size_t at = 18; at + 2 < tga.size() && rgb.size() < size_t(width) * height * 3; at += 3) {
      rgb.insert(rgb.end(), {tga[at + 2], tga[at + 1], tga[at]});
    }
    return rgb;
  }
  static std::vector<uint8_t> rgb_of_png(const fs::path& path, int* width, int* height) {
    test_support::PngRgb png = test_support::read_png_rgb(path.string());
    *width = png.width;
    *height = png.height;
    // Moved by hand, because returning a member of a local would copy it.
    return std::move(png.rgb);
  }

  // Uses EXPECT, as ASSERT can't be used in a function that returns a value. A failure here is
  // reported but doesn't stop the test.
  int render(const std::vector<std::string>& args) {
    const RenderParse parsed = parse_render_options(args);
    EXPECT_TRUE(parsed.ok) << parsed.error;
    std::string error;
    const int status = run_render(parsed.options, &error);
    EXPECT_EQ(status, 0) << error;
    return status;
  }
};

// The colours come from pure tables: a caller's machine stays installed and
// its DAC as it was, whatever the scheme.
TEST_F(RenderFileTest, NeedsNoMachineAndLeavesTheCallersOneAsItWas) {
  start("default");
  load_hsv_dac();  // a DAC of the caller's
  pc::Machine& before = pc::machine();
  // Taken before the renders, so the loop has the old colours to compare with.
  const auto dac = before.adapter().dac();
  for (const char* scheme : {"a", "b", "c", "d", "e"}) {
    render({"--size=4x4", std::string("--scheme=") + scheme, "--output=p.tga"});
    // Compares addresses: the very same machine must be installed, not one that merely looks
    // alike.
    EXPECT_EQ(&pc::machine(), &before) << scheme;
    EXPECT_TRUE(before.adapter().dac() == dac) << scheme;
  }
}

TEST_F(RenderFileTest, TargaOfTheFullPictureAnyShape) {
  // Both ranges run backwards, so a mix-up of direction in either axis would show. The options
  // below repeat these values.
  const FractalParams params{6, -1, 4.5, -2, 0.739, 0.739, 64};
  // Covers an odd size, a single pixel, a single column, and a width that needs the header's high
  // byte: 300 is stored as 44, 1.
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{37, 23}, {1, 1}, {1, 9}, {300, 2}}) {
    render({"--xmin=6", "--xmax=-1", "--ymin=4.5", "--ymax=-2", "--h=0.739", "--p=0.739",
            "--iterations=64", "--size=" + std::to_string(w) + "x" + std::to_string(h),
            "--threads=3", "--output=pic.tga"});
    const std::vector<uint8_t> tga = bytes_of("pic.tga");
    ASSERT_EQ(tga.size(), 18u + size_t(w) * h * 3);
    // Type 2 is uncompressed true colour; the last two bytes say 24 bits a pixel and top row
    // first.
    const uint8_t header[18] = {0,          0,
                                2,          0,
                                0,          0,
                                0,          0,
                                0,          0,
                                0,          0,
                                uint8_t(w), uint8_t(w >> 8),
                                uint8_t(h), uint8_t(h >> 8),
                                24,         0x20};
    EXPECT_TRUE(std::equal(header, header + 18, tga.begin()));

    // The expected colours are read from app_state.palette below, so it has to be filled first.
    build_master_palette();
    const RenderView view = make_render_view(params, int16_t(w), int16_t(h));
    const std::vector<uint8_t> rgb = rgb_of_tga(tga, w, h);
    for (int y = 0; y < h; ++y) {
      for (int k = 0; k < w; ++k) {
        // Kernel rows count from the bottom: in a picture 23 high, file row 0 is kernel row 22.
        const PaletteEntry& e = app_state.palette[size_t(pixel_color_index(view, k, h - 1 - y))];
        const size_t at = (size_t(y) * w + k) * 3;
        // ASSERT stops at the first wrong pixel; a shifted picture would otherwise report
        // thousands.
        ASSERT_EQ((std::vector<int>{rgb[at], rgb[at + 1], rgb[at + 2]}),
                  (std::vector<int>{e.red, e.green, e.blue}))
            << w << "x" << h << " pixel " << k << "," << y;
      }
    }
  }
  // Only the picture is left in the folder: no temporary files.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename());
  EXPECT_EQ(names, (std::vector<std::string>{"pic.tga"}));
}

// PNG holds what the TARGA holds, also for the dither, whose rows are made
// bottom row first and turned over.
TEST_F(RenderFileTest, PngEqualsTarga) {
  // Takes true colour, the dither for its reversed rows, and one more 256-colour scheme.
  for (const std::string scheme : {"e", "c", "d"}) {
    render({"--size=97x61", "--iterations=40", "--scheme=" + scheme, "--output=pic.tga"});
    // The capital ending must choose PNG as well.
    render({"--size=97x61", "--iterations=40", "--scheme=" + scheme, "--output=pic.PNG"});
    int w = 0;
    int h = 0;
    const std::vector<uint8_t> png = rgb_of_png("pic.PNG", &w, &h);
    EXPECT_EQ(w, 97);
    EXPECT_EQ(h, 61);
    EXPECT_EQ(png, rgb_of_tga(bytes_of("pic.tga"), 97, 61)) << "scheme " << scheme;
  }
}

// Covers two targets that can't be written, a folder that doesn't exist and a name taken by a
// folder. Both must return 1 with a message that names the path.
TEST_F(RenderFileTest, UnwritableFolderFailsAndLeavesNothing) {
  const RenderParse parsed =
      parse_render_options({"--size=8x8", "--output=no/such/folder/pic.tga"});
  // The options are fine in themselves, as the ending is known; only the run meets the missing
  // folder.
  ASSERT_TRUE(parsed.ok);
  std::string error;
  EXPECT_EQ(run_render(parsed.options, &error), 1);
  EXPECT_NE(error.find("no/such/folder/pic.tga"), std::string::npos) << error;
  // Neither the missing folders nor a temporary file may have been made.
  EXPECT_TRUE(fs::is_empty("."));

  fs::create_directory("pic.tga");
  // A copy, so that only the output differs from the run before.
  RenderOptions onto_folder = parsed.options;
  onto_folder.output = "pic.tga";
  EXPECT_EQ(run_render(onto_folder, &error), 1);
  EXPECT_EQ(error, "cannot write pic.tga: it is a folder");
  // Nothing may have been written inside the folder of that name either.
  EXPECT_TRUE(fs::is_empty("pic.tga"));
}

TEST_F(RenderFileTest, BadOptionsExitTwoAndCreateNothing) {
  testing::internal::CaptureStderr();
  // Refused options return 2, which keeps them apart from a picture that could not be written,
  // which returns 1.
  EXPECT_EQ(render_command({"--h=1.5", "--output=pic.tga"}), 2);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("--h must be a number strictly between 0 and 1"), std::string::npos) << err;
  EXPECT_TRUE(fs::is_empty("."));
}

// At 640x480 the file of each scheme equals, byte for byte, the snapshot the
// program saves of the same picture (Tab after the picture).
TEST_F(RenderFileTest, EqualsTheInteractiveSnapshotInEveryScheme) {
  // Only xmin, h, p and the iterations are passed to render below. The other values here equal the
  // option defaults, so a changed default would break the match.
  const FractalParams params{-0.5, 6, 0, 4.5, 0.6, 0.45, 20};
  const struct {
    const char* letter;
    int16_t scheme;
    // VESA modes at 640x480: 0x112 has 24-bit colour, 0x101 has 256 colours from the DAC.
    uint16_t mode;
  } schemes[] = {{"e", SCHEME_TRUECOLOR, 0x112},
                 {"a", SCHEME_QUANTIZED, 0x101},
                 {"b", SCHEME_GREY, 0x101},
                 {"c", SCHEME_DITHER, 0x101},
                 {"d", SCHEME_HSV, 0x101}};
  for (const auto& s : schemes) {
    render({"--xmin=-0.5", "--h=0.6", "--p=0.45", "--iterations=20",
            std::string("--scheme=") + s.letter, "--output=render.tga"});

    // Each scheme gets a machine of its own, ended by stop() at the foot of the loop.
    start("default");
    app_state.scheme = s.scheme;
    ASSERT_EQ(set_display_mode(static_cast<int16_t>(s.mode)), 0);
    // True colour falls to the default, as its pixels hold their colours and need no DAC.
    switch (s.scheme) {
      case SCHEME_QUANTIZED: load_quantized_dac(); break;
      case SCHEME_GREY: load_grey_dac(); break;
      case SCHEME_DITHER: load_332_dac(); break;
      case SCHEME_HSV: load_hsv_dac(); break;
      default: break;
    }
    app_state.params = params;
    // Tab, the key after the save's chord, the status box's key, the summary's.
    host.keys = {9, 'a', 'b', 'c'};
    render_fractal();
    ASSERT_TRUE(fs::exists("torban00.tga")) << s.letter;
    // A plain comparison inside EXPECT_TRUE, because EXPECT_EQ would try to print two files of
    // more than 900,000 bytes.
    EXPECT_TRUE(bytes_of("render.tga") == bytes_of("torban00.tga")) << "scheme " << s.letter;
    if (s.scheme != SCHEME_TRUECOLOR) {
      // 6-bit DAC components times 4 are always multiples of 4. True colour is left out because it
      // uses all 8 bits.
      for (uint8_t b : rgb_of_tga(bytes_of("render.tga"), 640, 480))
        ASSERT_EQ(b % 4, 0) << s.letter;
    }
    // Removed so that the next scheme can't pass its checks on a file left over from this one.
    fs::remove("torban00.tga");
    fs::remove("render.tga");
    stop();
  }
}

}  // namespace
