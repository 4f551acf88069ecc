// Films (an MP4 of H.264 or a WebM of VP9) are encoded by a module of their
// own, torbanix-film.so, linked with FFmpeg's libraries and loaded only when a
// film is asked for, so the program starts, and renders pictures, without
// them (host/common/module_loader.hpp says where modules are found). The
// module never touches a file: it hands its bytes to a sink, so the film is
// written by the program's one file writer like every other picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace film {

enum class Codec { H264, Vp9 };

struct FilmSettings {
  Codec codec = Codec::H264;
  int32_t width = 0;
  int32_t height = 0;
  int fps = 24;
  int quality = 80;  // 1 (smallest) to 100 (best); ignored when lossless
  bool lossless = false;
};

// Where the film's bytes go: a file that may be written at any place.
class FilmSink {
 public:
  virtual ~FilmSink() = default;
  // False when the bytes could not be written (the sink keeps why).
  virtual bool write_at(uint64_t offset, const uint8_t* data, std::size_t size) = 0;
};

class FilmEncoder {
 public:
  virtual ~FilmEncoder() = default;
  // The next frame: width x height x 3 bytes red, green, blue, top row first.
  virtual bool add_frame(const uint8_t* rgb, std::string* error) = 0;
  // Encodes what is left and writes the end of the film.
  virtual bool finish(std::string* error) = 0;
};

// Bumped whenever this table changes, so a stale module is refused.
constexpr int kFilmModuleVersion = 1;

// What the module offers, filled in by its entry point.
struct FilmModule {
  int version;
  // Starts a film into `sink` (which outlives the encoder); null with a
  // one-line *error when the codec is missing or refuses the settings.
  std::unique_ptr<FilmEncoder> (*open)(const FilmSettings& settings, FilmSink& sink,
                                       std::string* error);
};

// Loads the module at the first call and returns it (the same one after
// that); null with a one-line *error naming the packages it needs when it
// cannot be found or loaded.
const FilmModule* load_film_module(std::string* error);

}  // namespace film

// The module's entry point.
extern "C" const film::FilmModule* torbanix_film_module();
