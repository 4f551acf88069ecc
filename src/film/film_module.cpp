// Finds and loads the film encoder module.
#include "film/film_module.hpp"

#include <mutex>

#include "host/common/module_loader.hpp"

namespace film {
namespace {

struct Loaded {
  const FilmModule* module = nullptr;
  std::string error;
};

bool of_this_build(const void* table) {
  return static_cast<const FilmModule*>(table)->version == kFilmModuleVersion;
}

}  // namespace

const FilmModule* load_film_module(std::string* error) {
  static std::once_flag once;
  static Loaded loaded;
  std::call_once(once, [] {
    loaded.module = static_cast<const FilmModule*>(host::load_module(
        "torbanix-film.so", "torbanix_film_module", "film", &of_this_build, &loaded.error));
    if (loaded.module == nullptr) {
      loaded.error +=
          " (films need FFmpeg's libraries: build with Debian's libavcodec-dev, "
          "libavformat-dev, libswscale-dev and libavutil-dev)";
    }
  });
  if (loaded.module == nullptr && error != nullptr) *error = loaded.error;
  return loaded.module;
}

}  // namespace film
