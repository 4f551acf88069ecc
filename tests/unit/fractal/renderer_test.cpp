// render_fractal in its three modes, driven in-process on the machine: the
// pixels it draws, the key poll after every row, and the finish of each mode.
#include "fractal/renderer.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "support/graphics_fixture.hpp"
#include "support/working_folder.hpp"
#include "fractal/kernel.hpp"
#include "fractal/row_pipeline.hpp"

namespace {

using graphics_test::Rgb;

// The fake host, also able to hand out several keys at once.
class KeyRecordingHost : public test_support::FakeHost {
 public:
  std::vector<uint8_t> burst;  // keys that arrive together at the next wait
  void wait_for_key(pc::Machine& m) override {
    if (burst.empty()) return FakeHost::wait_for_key(m);
    for (uint8_t code : burst) m.keyboard().push(code);
    burst.clear();
  }
};

class RendererTest : public graphics_test::GraphicsScreenTest,
                     public ::testing::WithParamInterface<int> {
 protected:
  KeyRecordingHost keys;
  std::optional<WorkingFolder> folder;
  RowPipeline rows{default_kernel(), GetParam()};

  void SetUp() override {
    set_program_rows(&rows);
    // Snapshots go to the current folder: a fresh one per test.
    folder.emplace("torbanix-renderer");
  }
  void TearDown() override {
    set_program_rows(nullptr);
    folder.reset();
    GraphicsScreenTest::TearDown();
  }

  // Start-up, then true colour in mode 112h with the channel bytes at the
  // mode's positions.
  void enter_true_colour() {
    start("default");
    attach(keys);
    app_state.scheme = SCHEME_TRUECOLOR;
    ASSERT_EQ(set_display_mode(0x112), 0);
  }

  Rgb palette_colour(int index) const {
    const PaletteEntry& e = app_state.palette[static_cast<size_t>(index)];
    return Rgb{e.red, e.green, e.blue};
  }

  // Every pixel of screen rows [top, bottom] against the plain loop.
  void expect_rows_drawn(const RenderView& view, int top, int bottom, int first_column,
                         int end_column) {
    for (int y = top; y <= bottom; ++y) {
      const int j = 479 - y;
      for (int k = first_column; k < end_column; ++k) {
        ASSERT_EQ(stored(k, y), palette_colour(pixel_color_index(view, k, j)))
            << "pixel " << k << "," << y;
      }
    }
  }
  void expect_rows_blank(int top, int bottom) {
    for (int y = top; y <= bottom; ++y) {
      for (int k = 0; k < 640; ++k)
        ASSERT_EQ(stored(k, y), (Rgb{0, 0, 0})) << "pixel " << k << "," << y;
    }
  }
};

// One step per pixel keeps a whole 640x480 picture cheap.
constexpr FractalParams kCheapView{-8, 8, -6, 6, 0.5, 0.5, 1};

TEST_P(RendererTest, FullPictureThenChordKeyAndSummary) {
  enter_true_colour();
  app_state.params = kCheapView;
  keys.keys = {'x', 'y'};
  render_fractal();

  const RenderView view = make_render_view(kCheapView, 640, 480);
  expect_rows_drawn(view, 0, 479, 0, 640);
  EXPECT_EQ(keys.tones, (std::vector<uint32_t>{220, 272, 324, 440, 0}));
  // The answering key, then the summary's key; the summary is a text screen.
  EXPECT_EQ(keys.read, (std::vector<int>{'x', 'y'}));
  EXPECT_EQ(machine->video_mode(), 3);
  EXPECT_FALSE(std::filesystem::exists("torban00.tga"));
  // The last pixel drawn was the top row's last column.
  EXPECT_EQ(app_state.color_index, pixel_color_index(view, 639, 479));
  EXPECT_EQ(app_state.params.iterations, 1);
}

TEST_P(RendererTest, KeyDuringThePictureStopsItAfterTheRowInProgress) {
  enter_true_colour();
  app_state.params = kCheapView;
  keys.key_at_poll = 10;  // pressed while row 9 is drawn
  keys.keys = {'x', 'y'};
  render_fractal();

  const RenderView view = make_render_view(kCheapView, 640, 480);
  expect_rows_drawn(view, 470, 479, 0, 640);  // rows j = 0 .. 9, the bottom of the screen
  expect_rows_blank(0, 469);
  EXPECT_EQ(keys.key_polls, 10);
  // The chord still sounds; the stopping key is read and dropped, then the
  // program waits for the answer.
  EXPECT_EQ(keys.tones, (std::vector<uint32_t>{220, 272, 324, 440, 0}));
  EXPECT_EQ(keys.read, (std::vector<int>{' ', 'x', 'y'}));
}

TEST_P(RendererTest, KeyDuringTheLastRowIsDiscardedAsWell) {
  enter_true_colour();
  app_state.params = kCheapView;
  keys.key_at_poll = 480;
  keys.keys = {'x', 'y'};
  render_fractal();
  const RenderView view = make_render_view(kCheapView, 640, 480);
  expect_rows_drawn(view, 0, 0, 0, 640);
  EXPECT_EQ(keys.read, (std::vector<int>{' ', 'x', 'y'}));
}

TEST_P(RendererTest, TabSavesThePicture) {
  enter_true_colour();
  app_state.params = kCheapView;
  // Tab, the key after the save's chord, the status box's key, the summary's.
  keys.keys = {9, 'a', 'b', 'c'};
  render_fractal();
  EXPECT_EQ(keys.read, (std::vector<int>{9, 'a', 'b', 'c'}));

  std::ifstream file("torban00.tga", std::ios::binary);
  ASSERT_TRUE(file);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), {});
  ASSERT_EQ(bytes.size(), 921618u);
  const RenderView view = make_render_view(kCheapView, 640, 480);
  // The file's rows run from the top of the screen (the last row j).
  for (int y : {0, 1, 240, 479}) {
    for (int k : {0, 1, 320, 639}) {
      const size_t at = 18 + (size_t(y) * 640 + size_t(k)) * 3;
      const Rgb want = palette_colour(pixel_color_index(view, k, 479 - y));
      EXPECT_EQ((Rgb{bytes[at + 2], bytes[at + 1], bytes[at]}), want) << k << "," << y;
    }
  }
}

TEST_P(RendererTest, TwoByteKeyAnswersWithItsFirstCode) {
  enter_true_colour();
  app_state.params = kCheapView;
  keys.burst = {0, 0x3B};  // F1 after the chord: 0, then its scan code
  render_fractal();
  // 0 answers the picture (no save); the scan code goes to the summary.
  EXPECT_EQ(keys.read, (std::vector<int>{0, 0x3B}));
  EXPECT_FALSE(std::filesystem::exists("torban00.tga"));
}

TEST_P(RendererTest, IntroDrawsItsWindowOnly) {
  enter_true_colour();
  app_state.params = kCheapView;
  app_state.intro_render = 1;
  render_fractal();
  app_state.intro_render = 0;

  const FractalParams& p = app_state.params;
  EXPECT_EQ(p.xmin, -1.25);
  EXPECT_EQ(p.xmax, 5.0);
  EXPECT_EQ(p.ymin, -1.5);
  EXPECT_EQ(p.ymax, 3.5);
  EXPECT_EQ(p.h, 0.739);
  EXPECT_EQ(p.p, 0.739);
  EXPECT_EQ(p.iterations, 128);

  const RenderView view = make_render_view(p, 640, 480);
  // Screen rows 120 to 319 at columns 156 to 483; nothing around them.
  for (int y : {119, 120, 200, 319, 320}) {
    for (int k : {155, 156, 300, 483, 484}) {
      const bool inside = y >= 120 && y <= 319 && k >= 156 && k <= 483;
      const Rgb want = inside ? palette_colour(pixel_color_index(view, k, 479 - y)) : Rgb{0, 0, 0};
      EXPECT_EQ(stored(k, y), want) << k << "," << y;
    }
  }
  expect_rows_drawn(view, 319, 319, 156, 484);
  // No chord, no key read.
  EXPECT_TRUE(keys.tones.empty());
  EXPECT_TRUE(keys.read.empty());
}

TEST_P(RendererTest, KeyStopsTheIntroAndIsConsumed) {
  enter_true_colour();
  app_state.intro_render = 1;
  keys.key_at_poll = 5;
  render_fractal();
  app_state.intro_render = 0;
  const RenderView view = make_render_view(app_state.params, 640, 480);
  expect_rows_drawn(view, 315, 319, 156, 484);
  EXPECT_EQ(stored(300, 314), (Rgb{0, 0, 0}));
  EXPECT_EQ(keys.read, (std::vector<int>{' '}));
  EXPECT_TRUE(machine->keyboard().empty());
  EXPECT_TRUE(keys.tones.empty());
}

class ThumbnailRenderTest : public RendererTest {
 protected:
  std::vector<uint8_t> strip;
  // As at start-up: probe only, no palette, no graphics mode.
  void begin() {
    MachineTest::start("default");
    attach(keys);
    ASSERT_EQ(probe_vbe(), 1);
    strip.assign(kThumbnailStripBytes, 0xEE);
    app_state.thumbnails = strip.data();
    app_state.thumbnail_render = 1;
    app_state.params = FractalParams{1, 2, 3, 4, 0.1, 0.55, 999};
  }
  uint8_t expected_byte(const RenderView& view, int k, int j) {
    app_state.color_index = pixel_color_index(view, k, j);
    return static_cast<uint8_t>(quantized_index());
  }
};

TEST_P(ThumbnailRenderTest, FillsItsSlotBottomRowFirstFromTheIndexAlone) {
  begin();
  app_state.thumbnail_pos = 2 * kThumbnailBytes;
  render_fractal();
  EXPECT_EQ(app_state.thumbnail_pos, 3 * kThumbnailBytes);
  EXPECT_EQ(display_info.x_res, 640);
  EXPECT_EQ(display_info.y_res, 480);
  const FractalParams& p = app_state.params;
  EXPECT_EQ((std::vector<double>{p.xmin, p.xmax, p.ymin, p.ymax, p.h, p.p}),
            (std::vector<double>{0, 48, 0, 36, 0.65, 0.55}));
  EXPECT_EQ(p.iterations, 64);
  EXPECT_EQ(machine->video_mode(), 3);  // no graphics mode needed

  const RenderView view = make_render_view(p, 640, 480);
  for (int j = 0; j < 60; ++j) {
    for (int k = 0; k < 80; ++k) {
      ASSERT_EQ(strip[size_t(2 * kThumbnailBytes + j * 80 + k)], expected_byte(view, k, j))
          << k << "," << j;
    }
    ASSERT_EQ(strip[size_t(2 * kThumbnailBytes + j * 80)], 0);  // starting x 0 is black
  }
  for (int n = 0; n < kThumbnailStripBytes; ++n) {
    if (n < 2 * kThumbnailBytes || n >= 3 * kThumbnailBytes) {
      ASSERT_EQ(strip[size_t(n)], 0xEE) << n;
    }
  }
  EXPECT_TRUE(keys.read.empty());
}

TEST_P(ThumbnailRenderTest, KeyStopsTheThumbnailShortOfItsSlot) {
  begin();
  app_state.thumbnail_pos = kThumbnailBytes;
  keys.key_at_poll = 7;
  render_fractal();
  // Seven rows, the key consumed; the caller starts this thumbnail again at
  // its slot.
  EXPECT_EQ(app_state.thumbnail_pos, kThumbnailBytes + 7 * 80);
  EXPECT_EQ(keys.read, (std::vector<int>{' '}));
  EXPECT_EQ(strip[size_t(kThumbnailBytes + 7 * 80)], 0xEE);
}

INSTANTIATE_TEST_SUITE_P(Threads, RendererTest, ::testing::Values(1, 4),
                         [](const auto& info) { return "threads" + std::to_string(info.param); });
INSTANTIATE_TEST_SUITE_P(Threads, ThumbnailRenderTest, ::testing::Values(1, 3),
                         [](const auto& info) { return "threads" + std::to_string(info.param); });

}  // namespace
