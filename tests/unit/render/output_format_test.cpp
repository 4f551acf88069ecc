// The picture formats: which names they take, and that a file is known again
// only when it is that picture, whole.
#include "render/output_format.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "../../support/working_folder.hpp"

namespace {

namespace fs = std::filesystem;

// Checks how a path leads to a format, and then when a format accepts a file already on disk as
// the wanted picture. The helpers write a small picture through a format's own writer and read or
// replace its raw bytes. The second test takes a digest of the whole file, then alters the spec,
// the digest or the file, and expects holds to refuse each time.
TEST(OutputFormatTest, NamesChooseTheFormatStreamsGetTarga) {
  WorkingFolder folder("torbanix-formats");
  // Made before the lookups, because the kind of file decides here: "pipe" and "missing" both lack
  // an ending, yet only the existing pipe gets a format.
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  const struct {
    const char* path;
    const char* format;  // nullptr: none
  } cases[] = {
      {"a.png", "PNG"},     {"dir/A.PnG", "PNG"}, {"x.tga", "TARGA"},  {"X.TGA", "TARGA"},
      {"x.jpg", nullptr},   {"png", nullptr},     {"x.png/", nullptr}, {"-", "TARGA"},
      {"f.mp4", "MP4"},     {"F.WebM", "WebM"},   {"pipe", "TARGA"},   {"/dev/null", "TARGA"},
      {"missing", nullptr},
  };
  for (const auto& c : cases) {
    const OutputFormat* format = format_for_output(c.path);
    if (c.format == nullptr) {
      EXPECT_EQ(format, nullptr) << c.path;
    } else {
      // ASSERT, because the next line follows the pointer.
      ASSERT_NE(format, nullptr) << c.path;
      EXPECT_STREQ(format->name(), c.format) << c.path;
    }
  }
  EXPECT_EQ(output_endings(), ".png, .tga, .mp4 or .webm");
}

// Binary mode keeps each byte as stored. A file that can't be opened gives an empty vector.
std::vector<char> bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// caller looks at it.
void write_bytes(const std::string& path, const std::vector<char>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

// Only the text "p" and the row order vary between specs; size and the other fields stay the same.
PictureSpec spec_of(const std::string& p, bool bottom_up) {
  return {24, 10, bottom_up, {{"p", p}, {"Software", "test"}}, 2};
}

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper, not the
// test that called it.
void write_picture(const OutputFormat& format, const std::string& path, const PictureSpec& spec) {
  std::string error;
  const auto writer = format.open(path, spec, &error);
  ASSERT_NE(writer, nullptr) << error;
  std::vector<uint8_t> row(static_cast<std::size_t>(spec.width) * 3);
  for (int32_t n = 0; n < spec.height; ++n) {
    // Rows go in the order the spec promises: for 10 rows bottom up, 9 comes first and 0 last.
    const int32_t y = spec.bottom_up ? spec.height - 1 - n : n;
    // The pattern depends on place alone, not on p or the row order: byte 3 of row 1 is 3 * 7 + 31
    // = 52, wrapping at 256.
    for (std::size_t k = 0; k < row.size(); ++k) row[k] = static_cast<uint8_t>(k * 7 + y * 31);
    ASSERT_TRUE(writer->write_row(y, row.data(), &error)) << error;
  }
  ASSERT_TRUE(writer->commit(&error)) << error;
}

// Each still format against a table of damage: a copy that lost its end, one with
// a byte of its picture changed, one of other parameters or size.
TEST(OutputFormatTest, HoldsOnlyThatPictureWhole) {
  WorkingFolder folder("torbanix-formats");
  for (const OutputFormat* format : output_formats()) {
    if (format->is_film()) continue;  // made whole every time
    for (const bool bottom_up : {false, true}) {
      SCOPED_TRACE(std::string(format->name()) + (bottom_up ? " bottom up" : " top down"));
      const std::string path = std::string("pic") + format->ending();
      const PictureSpec spec = spec_of("0.5", bottom_up);
      write_picture(*format, path, spec);
      const std::optional<FileDigest> digest = file_digest(path);
      ASSERT_TRUE(digest);
      EXPECT_TRUE(format->holds(path, spec, digest));
      // Without a recorded digest, only a format that stores the parameters in the file can
      // recognise its picture.
      EXPECT_EQ(format->holds(path, spec, std::nullopt), format->keeps_parameters());

      PictureSpec other_size = spec;
      other_size.height = 9;
      EXPECT_FALSE(format->holds(path, other_size, digest));
      if (format->keeps_parameters()) {
        EXPECT_FALSE(format->holds(path, spec_of("0.25", bottom_up), digest));
      }
      // What a manifest recorded of another picture of the same size.
      const std::string other = std::string("other") + format->ending();
      write_picture(*format, other, spec_of("0.25", !bottom_up));
      const std::vector<char> whole = bytes_of(path);
      const std::optional<FileDigest> other_digest = file_digest(other);
      // A format without parameters may write the same bytes for both specs, as the pixels are
      // equal. The other digest would then match rightly, so the check is made only when the files
      // differ.
      if (!format->keeps_parameters() && bytes_of(other) != whole) {
        EXPECT_FALSE(format->holds(path, spec, other_digest));
      }

      std::vector<char> changed = whole;
      // Flipping one bit always changes the byte, whatever it held; two thirds of the way in is
      // well past the start of the file.
      changed[changed.size() * 2 / 3] ^= 0x10;
      std::vector<char> short_of_end = whole;
      short_of_end.resize(whole.size() - 13);
      for (const auto& damaged : {changed, short_of_end}) {
        write_bytes(path, damaged);
        EXPECT_FALSE(format->holds(path, spec, digest));
      }
      fs::remove(path);
      // A folder with the picture's name must be refused too, though the path exists.
      fs::create_directory(path);
      EXPECT_FALSE(format->holds(path, spec, digest)) << "a folder";
      fs::remove(path);
    }
  }
}

}  // namespace
