// Writes the program's icon at every installed size:
//   make_icons DIR   ->  DIR/NxN/apps/torbanix.png
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "render/icon.hpp"
#include "sys/png_writer.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icons DIR\n");
    return 2;
  }
  for (const int size : kIconSizes) {
    // A size of 48 would give the folder DIR/48x48/apps.
    const std::string side = std::to_string(size);
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / (side + "x" + side) /
                                         "apps";
    // Passing ec keeps create_directories from throwing on a filesystem error; a folder that
    // already exists is no error, so the tool can be rerun on the same DIR.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::vector<uint8_t> rgb = make_icon(size);
    std::string error;
    // The pixels go in as a bare pointer, so width and height must match the size given to
    // make_icon.
    if (!sys::write_png_file((folder / "torbanix.png").string(), static_cast<uint32_t>(size),
                             static_cast<uint32_t>(size), rgb.data(), sys::PngOptions{}, true,
                             &error)) {
      // The first failure ends the run with status 1; icons already written for earlier sizes stay
      // on disk.
      std::fprintf(stderr, "make_icons: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
