// Films: an MP4 of H.264 or a WebM of VP9, encoded by the film module
// (film/film_module.hpp) and written through the one file writer, so a film
// appears under its name only when complete. A film is always made whole:
// a file already there is never taken for it.
#include <cstring>

#include "film/film_module.hpp"
#include "render/output_format.hpp"
#include "sys/file_writer.hpp"

namespace {

// The encoder's bytes into the film's temporary, which may be written at any
// place.
class FileSink final : public film::FilmSink {
 public:
  explicit FileSink(sys::OutputFile& out) : out_(out) {}
  bool write_at(uint64_t offset, const uint8_t* data, std::size_t size) override {
    return out_.write_at(offset, data, size, &why_);
  }
  const std::string& why() const { return why_; }

 private:
  sys::OutputFile& out_;
  std::string why_;
};

class FilmFile final : public FilmWriter {
 public:
  ~FilmFile() override { discard(); }

  bool open(const std::string& path, const PictureSpec& spec, film::Codec codec,
            std::string* error) {
    std::string why;
    const film::FilmModule* module = film::load_film_module(&why);
    if (module == nullptr) {
      *error = "cannot make the film " + path + ": " + why;
      return false;
    }
    if (!out_.open(path, sys::OutputFile::Existing::Replace, &why)) {
      *error = "cannot write " + why;
      return false;
    }
    if (!out_.seekable()) {
      *error = "cannot write " + path + ": a film needs a file, not a stream";
      discard();
      return false;
    }
    const film::FilmSettings settings{codec,    spec.width,   spec.height,
                                      spec.fps, spec.quality, spec.lossless};
    encoder_ = module->open(settings, sink_, &why);
    if (encoder_ == nullptr) return fail(why, error);
    return true;
  }

  bool add_frame(const uint8_t* rgb, std::string* error) override {
    std::string why;
    if (!encoder_->add_frame(rgb, &why)) return fail(why, error);
    return true;
  }

  bool commit(std::string* error) override {
    std::string why;
    if (!encoder_->finish(&why)) return fail(why, error);
    encoder_.reset();
    if (!out_.commit(&why)) {
      *error = "cannot write " + why;
      discard();
      return false;
    }
    return true;
  }

 private:
  // What the file writer said is the reason when there is one (a full
  // disk), else the encoder's.
  bool fail(const std::string& why, std::string* error) {
    *error = sink_.why().empty() ? "cannot make the film " + out_.path() + ": " + why
                                 : "cannot write " + sink_.why();
    discard();
    return false;
  }
  void discard() {
    encoder_.reset();
    out_.discard();
  }

  sys::OutputFile out_;
  FileSink sink_{out_};
  std::unique_ptr<film::FilmEncoder> encoder_;
};

// A single picture as a film of one frame.
class OneFrameFilm final : public PictureWriter {
 public:
  OneFrameFilm(std::unique_ptr<FilmWriter> film, const PictureSpec& spec)
      : film_(std::move(film)), frame_(spec) {}
  bool write_row(int32_t y, const uint8_t* rgb, std::string* error) override {
    return frame_.write_row(y, rgb, error);
  }
  bool commit(std::string* error) override {
    return film_->add_frame(frame_.rgb().data(), error) && film_->commit(error);
  }

 private:
  std::unique_ptr<FilmWriter> film_;
  PictureBuffer frame_;
};

class FilmFormat final : public OutputFormat {
 public:
  FilmFormat(const char* name, const char* ending, film::Codec codec)
      : name_(name), ending_(ending), codec_(codec) {}
  const char* name() const override { return name_; }
  const char* ending() const override { return ending_; }
  bool keeps_parameters() const override { return false; }
  bool is_film() const override { return true; }

  std::unique_ptr<PictureWriter> open(const std::string& path, const PictureSpec& spec,
                                      std::string* error) const override {
    std::unique_ptr<FilmWriter> film = open_film(path, spec, error);
    if (film == nullptr) return nullptr;
    return std::make_unique<OneFrameFilm>(std::move(film), spec);
  }

  std::unique_ptr<FilmWriter> open_film(const std::string& path, const PictureSpec& spec,
                                        std::string* error) const override {
    auto film = std::make_unique<FilmFile>();
    if (!film->open(path, spec, codec_, error)) return nullptr;
    return film;
  }

  bool holds(const std::string&, const PictureSpec&,
             const std::optional<FileDigest>&) const override {
    return false;
  }

 private:
  const char* name_;
  const char* ending_;
  film::Codec codec_;
};

}  // namespace

const OutputFormat& mp4_format() {
  static const FilmFormat kFormat("MP4", ".mp4", film::Codec::H264);
  return kFormat;
}

const OutputFormat& webm_format() {
  static const FilmFormat kFormat("WebM", ".webm", film::Codec::Vp9);
  return kFormat;
}
