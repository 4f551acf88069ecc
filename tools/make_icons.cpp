// Writes the program's icon at every installed size:
//   make_icons DIR   ->  DIR/NxN/apps/torbanix.png
#include <cstdio>
#include <filesystem>
#include <string>

#include "host/common/frame.hpp"
#include "host/headless/recorder.hpp"
#include "render/icon.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icons DIR\n");
    return 2;
  }
  for (const int size : kIconSizes) {
    const std::string side = std::to_string(size);
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / (side + "x" + side) / "apps";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    host::Frame frame{size, size, make_icon(size)};
    std::string error;
    if (!host::write_png((folder / "torbanix.png").string(), frame, &error)) {
      std::fprintf(stderr, "make_icons: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
