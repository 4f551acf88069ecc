// The one PNG writer: pictures and text chunks read back by libpng, and a
// failed write reported as a message, never as libpng's own line.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/working_folder.hpp"
#include "sys/file_writer.hpp"
#include "sys/png_writer.hpp"

namespace {

// Small pictures go through the PNG writer and are judged by what libpng reads back, by the error
// text, or by what is left in the folder. read_back collects size, pixel bytes and text chunks
// into one record for the comparison. The failure tests need no reading: they check the return
// value, the message and the absence of leftovers.
struct ReadBack {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  std::map<std::string, std::string> text;
};

ReadBack read_back(const std::string& path) {
  ReadBack r;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  // A file that cannot be opened gives the empty record, whose width and height of 0 fail the size
  // checks.
  if (f == nullptr) return r;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here with a nonzero value, which skips the reading and
  // goes on to the release of the structures and the file.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    r.width = png_get_image_width(png, info);
    r.height = png_get_image_height(png, info);
    png_bytepp rows = png_get_rows(png, info);
    // Taking width * 3 bytes from a row holds for 8-bit RGB without alpha; the identity transform
    // leaves rows in the file's own layout.
    for (uint32_t y = 0; y < r.height; ++y)
      r.rgb.insert(r.rgb.end(), rows[y], rows[y] + r.width * 3);
    png_textp text = nullptr;
    const int n = png_get_text(png, info, &text, nullptr);
    for (int i = 0; i < n; ++i) r.text[text[i].key] = text[i].text;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return r;
}

TEST(PngWriter, ThePictureAndItsTextChunksReadBack) {
  WorkingFolder folder("torbanix-png");
  std::vector<uint8_t> rgb;
  // The 45 values run from 0 to 308 and wrap at 256, so a swapped channel or a shifted row changes
  // the comparison.
  for (int i = 0; i < 5 * 3 * 3; ++i) rgb.push_back(static_cast<uint8_t>(i * 7));
  sys::PngOptions options;
  options.text = {{"Title", "a picture"}, {"Parameters", "xmin=0 xmax=6"}};
  std::string error;
  ASSERT_TRUE(sys::write_png_file("p.png", 5, 3, rgb.data(), options, false, &error)) << error;
  const ReadBack r = read_back("p.png");
  EXPECT_EQ(r.width, 5u);
  EXPECT_EQ(r.height, 3u);
  EXPECT_EQ(r.rgb, rgb);
  EXPECT_EQ(r.text.at("Title"), "a picture");
  EXPECT_EQ(r.text.at("Parameters"), "xmin=0 xmax=6");
  // Never replacing: a second file of the name is refused.
  EXPECT_FALSE(sys::write_png_file("p.png", 5, 3, rgb.data(), options, false, &error));
  EXPECT_NE(error.find("File exists"), std::string::npos) << error;
}

TEST(PngWriter, AFullDeviceIsAMessageNotAStrayLine) {
  std::vector<uint8_t> rgb(64 * 64 * 3, 0x55);
  std::string error;
  testing::internal::CaptureStderr();
  // The device opens normally and fails on writing. Replacing is allowed because its name already
  // exists.
  const bool ok = sys::write_png_file("/dev/full", 64, 64, rgb.data(), {}, true, &error);
  const std::string stray = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "/dev/full: No space left on device");
  EXPECT_EQ(stray, "");
}

TEST(PngWriter, RowsAreCountedAgainstTheHeight) {
  WorkingFolder folder("torbanix-png");
  sys::OutputFile out;
  std::string error;
  ASSERT_TRUE(out.open("short.png", sys::OutputFile::Existing::Replace, &error)) << error;
  sys::PngWriter png;
  ASSERT_TRUE(png.start(out, 2, 2, {}, &error)) << error;
  const uint8_t row[6] = {};
  ASSERT_TRUE(png.row(row, &error));
  EXPECT_FALSE(png.finish(&error)) << "one row of two";
  out.discard();
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
