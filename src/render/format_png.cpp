// PNG pictures, compressed in bands on every core (render/png_bands.hpp), so
// a poster's compression is no serial step. The file keeps the picture's
// parameters in its text chunks, so a file is known again by decoding it.
#include <sys/stat.h>

#include <memory>

#include "render/format_output.hpp"
#include "render/output_format.hpp"
#include "render/png_bands.hpp"
#include "render/png_parameters.hpp"
#include "sys/file_writer.hpp"

namespace {

class PngWriter final : public PictureWriter {
 public:
  ~PngWriter() override { discard(); }

  bool open(const std::string& path, const PictureSpec& spec, std::string* error) {
    if (!out_.open(path, spec.folder, error)) return false;
    // Bands made bottom row first wait in a scratch file, compressed, and
    // are put in order at the end.
    if (spec.bottom_up && !out_.open_scratch(error)) return false;
    png_ = std::make_unique<PngBandWriter>(out_.file(), out_.scratch(), spec.width, spec.height,
                                           spec.texts, spec.threads);
    std::string why;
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
    if (!png_->finish(&why)) return fail(why, error);
    png_.reset();
    return out_.commit(error);
  }

 private:
  bool fail(const std::string& why, std::string* error) {
    png_.reset();  // its workers stop before the files go
    return out_.fail(why, error);
  }
  void discard() {
    png_.reset();
    out_.discard();
  }

  FormatOutput out_;
  std::unique_ptr<PngBandWriter> png_;
};

class PngFormat final : public OutputFormat {
 public:
  const char* name() const override { return "PNG"; }
  const char* ending() const override { return ".png"; }
  bool keeps_parameters() const override { return true; }

  std::unique_ptr<PictureWriter> open(const std::string& path, const PictureSpec& spec,
                                      std::string* error) const override {
    return open_writer<PngWriter>(path, spec, error);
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
