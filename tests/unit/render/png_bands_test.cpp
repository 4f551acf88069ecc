// The banded PNG encoder: many bands (a 16384-wide picture has 10 rows a
// band), the last one short, made top row first and bottom row first (the
// dither): the pixels of the TARGA, and the same bytes whatever the number
// of threads.
#include "render/png_bands.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "support/png_reading.hpp"
#include "support/working_folder.hpp"
#include "render/render_command.hpp"

namespace {

// Renders one very wide view as PNG and as TARGA through the render command, then checks that the
// decoded PNG has the TARGA's pixels and that its bytes do not depend on the thread count. The
// TARGA serves as the reference because tga_rgb can read it without a decoder. Every round writes
// to the same two file names, so the bytes to compare against are kept in memory.
std::string bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::vector<uint8_t> tga_rgb(const std::string& path) {
  const std::string tga = bytes_of(path);
  std::vector<uint8_t> rgb;
  // The pixels follow an 18-byte header, stored blue, green, red, and are turned round here to
  // match the PNG's order.
  for (size_t at = 18; at + 2 < tga.size(); at += 3) {
    rgb.insert(rgb.end(), {uint8_t(tga[at + 2]), uint8_t(tga[at + 1]), uint8_t(tga[at])});
  }
  return rgb;
}

// Returns void because the ASSERT macros leave the function with a plain return.
void render(const std::vector<std::string>& args) {
  const RenderParse parsed = parse_render_options(args);
  ASSERT_TRUE(parsed.ok) << parsed.error;
  std::string error;
  ASSERT_EQ(run_render(parsed.options, &error), 0) << error;
}

TEST(PngBandWriterTest, ManyBandsInEitherOrderAtAnyThreadCount) {
  WorkingFolder folder("torbanix-bands");
  ASSERT_EQ(PngBandWriter::band_rows_for(16384), 10);
  for (const std::string scheme : {"e", "c"}) {
    std::optional<std::string> first_bytes;
    for (const std::string threads : {"1", "4"}) {
      const std::vector<std::string> view = {"--size=16384x35",    "--xmin=-8",
                                             "--xmax=8",           "--iterations=24",
                                             "--scheme=" + scheme, "--threads=" + threads};
      std::vector<std::string> png = view;
      png.push_back("--output=p.png");
      std::vector<std::string> tga = view;
      tga.push_back("--output=p.tga");
      render(png);
      render(tga);
      const std::vector<uint8_t> rgb = test_support::read_png_rgb("p.png").rgb;
      ASSERT_EQ(rgb.size(), 16384u * 35 * 3) << "scheme " << scheme;
      EXPECT_TRUE(rgb == tga_rgb("p.tga")) << "scheme " << scheme << ", " << threads << " threads";
      if (!first_bytes) first_bytes = bytes_of("p.png");
      EXPECT_TRUE(*first_bytes == bytes_of("p.png"))
          << "scheme " << scheme << ", " << threads << " threads";
    }
  }
}

}  // namespace
