// Finds and loads the film encoder module.
#include "film/film_module.hpp"

#include "host/common/module_loader.hpp"

namespace film {

// Asks the shared loader for the entry point, with the table version this program was built for,
// and on failure appends a hint about packages to the error text.
const FilmModule* load_film_module(std::string* error) {
  const FilmModule* module = host::load_module_once<FilmModule, kFilmModuleVersion>(
      "torbanix-film.so", "torbanix_film_module", "film", error);
  if (module == nullptr && error != nullptr) {
    *error +=
        " (films need FFmpeg's libraries: build with Debian's libavcodec-dev, "
        "libavformat-dev, libswscale-dev and libavutil-dev)";
  }
  return module;
}

}  // namespace film
