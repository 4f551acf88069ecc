// The full-screen picture drawn by render_fractal in mode 112h, through
// put_pixel and the card's banking, window granularity and channel bytes,
// looks exactly like the render command's file of the same picture on every
// card that offers the true-colour mode.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <optional>
#include <vector>

#include "support/graphics_fixture.hpp"
#include "support/working_folder.hpp"
#include "render/render_command.hpp"
#include "fractal/renderer.hpp"

namespace {

namespace fs = std::filesystem;
using graphics_test::Rgb;

class RenderOnEveryCard : public graphics_test::GraphicsScreenTest,
                          public ::testing::WithParamInterface<const char*> {
 protected:
  std::optional<WorkingFolder> folder;
  void SetUp() override { folder.emplace(std::string("torbanix-cards-") + GetParam()); }
  void TearDown() override {
    folder.reset();
    GraphicsScreenTest::TearDown();
  }
};

// A reversed range and uneven steps, so that colours of every stretch of the
// palette appear, and enough iterations for a varied picture.
constexpr FractalParams kView{5.5, -0.5, 4.2, -0.3, 0.61, 0.47, 48};

TEST_P(RenderOnEveryCard, PictureEqualsTheRenderCommandsFile) {
  RenderOptions options;
  options.params = kView;
  options.output = "picture.tga";
  std::string error;
  ASSERT_EQ(run_render(options, &error), 0) << error;
  std::ifstream in("picture.tga", std::ios::binary);
  const std::vector<uint8_t> tga((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(tga.size(), 18u + 640u * 480u * 3u);

  start(GetParam());
  ASSERT_EQ(display_info.vbe_mode, 0x112) << "the card offers true colour";
  app_state.scheme = SCHEME_TRUECOLOR;
  ASSERT_EQ(set_display_mode(0x112), 0);
  app_state.params = kView;
  host.keys = {'x', 'y'};  // the answering key, then the summary's key
  render_fractal();

  // The file is top row first, blue, green, red; the screen as the card shows it.
  int distinct_rows = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const size_t at = 18 + (size_t(y) * 640 + size_t(x)) * 3;
      ASSERT_EQ(shown(x, y), (Rgb{tga[at + 2], tga[at + 1], tga[at]}))
          << GetParam() << " pixel " << x << "," << y;
    }
    if (y > 0 && !std::equal(tga.begin() + 18 + y * 1920, tga.begin() + 18 + (y + 1) * 1920,
                             tga.begin() + 18 + (y - 1) * 1920))
      ++distinct_rows;
  }
  EXPECT_GT(distinct_rows, 100) << "the picture is not uniform";
}

INSTANTIATE_TEST_SUITE_P(Cards, RenderOnEveryCard,
                         ::testing::Values("default", "bgr", "no-positions",
                                           "no-positions-red-first", "gran4k", "win4k"),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

}  // namespace
