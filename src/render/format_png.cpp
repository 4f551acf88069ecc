// PNG pictures, compressed in bands on every core (render/png_bands.hpp), so
// a poster's compression is no serial step. The file keeps the picture's
// parameters in its text chunks, so a file is known again by decoding it.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "render/format_scratch.hpp"
#include "render/output_format.hpp"
#include "render/png_bands.hpp"
#include "render/png_parameters.hpp"
#include "sys/file_writer.hpp"

namespace {

std::string cannot(const std::string& what) { return "cannot write " + what; }

class PngWriter final : public PictureWriter {
 public:
  ~PngWriter() override { discard(); }

  bool open(const std::string& path, const PictureSpec& spec, std::string* error) {
    std::string why;
    const bool opened =
        spec.folder != nullptr
            ? out_.open(*spec.folder, path, sys::OutputFile::Existing::Replace, &why)
            : out_.open(path, sys::OutputFile::Existing::Replace, &why);
    if (!opened) {
      *error = cannot(why);
      return false;
    }
    // Bands made bottom row first wait in a scratch file, compressed, and
    // are put in order at the end.
    if (spec.bottom_up) {
      std::string where;
      spill_fd_ = open_scratch_file(out_.folder(), &where);
      if (spill_fd_ < 0) {
        *error = "cannot make a scratch file for " + path + " " + where + ": " +
                 std::strerror(errno);
        discard();
        return false;
      }
    }
    png_ = std::make_unique<PngBandWriter>(out_, spill_fd_, spec.width, spec.height, spec.texts,
                                           spec.threads);
    if (!png_->start(&why)) return fail(why, error);
    return true;
  }

  bool write_row(int32_t y, const uint8_t* rgb, std::string* error) override {
    std::string why;
    if (!png_->add_row(y, rgb, &why)) return fail(why, error);
    return true;
  }

  bool commit(std::string* error) override {
    std::string why;
    if (!png_->finish(&why) || !out_.commit(&why)) return fail(why, error);
    discard();
    return true;
  }

 private:
  bool fail(const std::string& why, std::string* error) {
    *error = cannot(why);
    discard();
    return false;
  }
  void discard() {
    png_.reset();  // its workers stop before the files go
    out_.discard();
    if (spill_fd_ >= 0) ::close(spill_fd_);
    spill_fd_ = -1;
  }

  sys::OutputFile out_;
  std::unique_ptr<PngBandWriter> png_;
  int spill_fd_ = -1;
};

class PngFormat final : public OutputFormat {
 public:
  const char* name() const override { return "PNG"; }
  const char* ending() const override { return ".png"; }
  bool keeps_parameters() const override { return true; }

  std::unique_ptr<PictureWriter> open(const std::string& path, const PictureSpec& spec,
                                      std::string* error) const override {
    auto writer = std::make_unique<PngWriter>();
    if (!writer->open(path, spec, error)) return nullptr;
    return writer;
  }

  bool holds(const std::string& path, const PictureSpec& spec,
             const std::optional<FileDigest>&) const override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    TextChunks texts;
    if (!decode_whole_png(path, spec.width, spec.height, &texts)) return false;
    for (const auto& [key, value] : spec.texts) {
      bool same = false;
      for (const auto& [k, v] : texts) same = same || (k == key && v == value);
      if (!same) return false;
    }
    return true;
  }
};

}  // namespace

const OutputFormat& png_format() {
  static const PngFormat kFormat;
  return kFormat;
}
