// SDL stays inside the window host: no other source of the program, its
// tests or its benchmarks includes an SDL header, so the program builds and
// runs without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool is_window_host_file(const fs::path& path) {
  const fs::path folder = path.parent_path();
  return folder.filename() == "sdl" && folder.parent_path().filename() == "host" &&
         folder.parent_path().parent_path().filename() == "src";
}

bool is_source(const fs::path& path) {
  const std::string ext = path.extension().string();
  return ext == ".cpp" || ext == ".hpp" || ext == ".h" || ext == ".cc" || ext == ".inc";
}

// Whether `line` is an #include of an SDL header ("SDL...", <SDL...> or
// <SDL2/...>).
bool includes_sdl(const std::string& line) {
  std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return false;
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return false;
  i = line.find_first_not_of(" \t", i + 7);
  if (i == std::string::npos || (line[i] != '<' && line[i] != '"')) return false;
  const std::string name = line.substr(i + 1);
  return name.rfind("SDL", 0) == 0;
}

// Every line of `text` that includes an SDL header.
std::vector<std::string> sdl_includes(std::istream& text) {
  std::vector<std::string> found;
  std::string line;
  while (std::getline(text, line)) {
    if (includes_sdl(line)) found.push_back(line);
  }
  return found;
}

TEST(SdlIncludes, TheMatcherSeesEveryFormOfTheInclude) {
  std::istringstream text(
      "#include <SDL.h>\n"
      "  #  include \"SDL_audio.h\"\n"
      "#include <SDL2/SDL.h>\n"
      "#include \"host/sdl_audio.hpp\"\n"  // our own header, without SDL
      "// #include <vector>\n");
  EXPECT_EQ(sdl_includes(text).size(), 3u);
}

TEST(SdlIncludes, OnlyTheWindowHostIncludesSdl) {
  const fs::path root = TORBANIX_SOURCE_DIR;
  std::size_t checked = 0;
  for (const char* dir : {"src", "tests", "bench", "tools"}) {
    if (!fs::exists(root / dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
      if (!entry.is_regular_file() || !is_source(entry.path())) continue;
      ++checked;
      if (is_window_host_file(entry.path())) continue;
      std::ifstream in(entry.path());
      for (const std::string& line : sdl_includes(in)) {
        ADD_FAILURE() << fs::relative(entry.path(), root).string() << ": " << line;
      }
    }
  }
  // The walk found the sources at all.
  EXPECT_GT(checked, 10u);
}

}  // namespace
