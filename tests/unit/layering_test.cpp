// The layering that keeps the program, the machine and the hosts apart, as a
// table of rules over every source's #include lines: the program and the
// hosts meet only in the machine, the batch renderer needs no host and none of
// the program's state, the vocabulary types (parameters, palette, scheme) that
// all of them share need nothing above them, and the platform libraries (SDL,
// emscripten) stay inside the host made for them, so everything else builds
// and runs without them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The program's Parts.
const std::vector<std::string> kProgram = {"app/",     "fractal/", "video/",
                                           "schemes/", "screens/", "export/"};

struct Rule {
  std::string what;
  std::vector<std::string> files;   // paths from the top folder that the rule binds, by prefix
  std::vector<std::string> except;  // ... but for these
  // Forbidden includes: "name/" a project header by its path ("host/..."),
  // "<name" a system header by its start (<SDL.h>, "SDL.h" too).
  std::vector<std::string> forbidden;
};

std::vector<std::string> program_and(std::vector<std::string> more) {
  std::vector<std::string> all = kProgram;
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

std::vector<std::string> in_src(const std::vector<std::string>& folders) {
  std::vector<std::string> out;
  for (const std::string& f : folders) out.push_back("src/" + f);
  return out;
}

const std::vector<std::string> kEverywhere = {"src/", "tests/", "bench/", "tools/"};

const std::vector<Rule>& rules() {
  static const std::vector<Rule> table = {
      {"the machine includes nothing of the program or the hosts",
       {"src/pc/"},
       {},
       program_and({"render/", "host/"})},
      {"the hosts include nothing of the program", {"src/host/"}, {}, program_and({"render/"})},
      {"the program includes nothing of the hosts", in_src(kProgram), {}, {"host/"}},
      {"the batch renderer includes no host", {"src/render/"}, {}, {"host/"}},
      {"the batch renderer includes nothing of the program's state", {"src/render/"}, {}, {"app/"}},
      {"the vocabulary types stand below the program, the machine and the hosts",
       {"src/vocabulary/"},
       {},
       program_and({"render/", "host/", "pc/", "cli/", "sys/"})},
      {"the explorer includes nothing of the program's state", {"src/explore/"}, {}, {"app/"}},
      {"only the window hosts include SDL",
       kEverywhere,
       {"src/host/sdl/", "src/explore/window/"},
       {"<SDL"}},
      {"only the sound module includes ALSA", kEverywhere, {"src/host/sound/"}, {"<alsa/"}},
      {"only the film encoder module includes FFmpeg",
       kEverywhere,
       {"src/film/encoder/"},
       {"<libavcodec/", "<libavformat/", "<libavutil/", "<libswscale/"}},
      {"only the web host, the page's rows and the web explorer include emscripten",
       kEverywhere,
       {"src/host/web/", "src/web_rows/", "src/explore/web/", "tests/web/"},
       {"<emscripten"}},
  };
  return table;
}

// The header an #include line names, with its delimiter ("<SDL.h" or
// "\"host/frame.hpp"); nothing for any other line.
std::optional<std::string> included(const std::string& line) {
  std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return std::nullopt;
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return std::nullopt;
  i = line.find_first_not_of(" \t", i + 7);
  if (i == std::string::npos || (line[i] != '<' && line[i] != '"')) return std::nullopt;
  const char close = line[i] == '<' ? '>' : '"';
  const std::size_t end = line.find(close, i + 1);
  return line.substr(i, end == std::string::npos ? std::string::npos : end - i);
}

bool starts_with(const std::string& s, const std::string& prefix) {
  return s.rfind(prefix, 0) == 0;
}

// Whether `header` (as included() gives it) is one the rule forbids. A
// system header's name is matched in both spellings, <SDL.h> and "SDL.h".
bool forbidden(const Rule& rule, const std::string& header) {
  const std::string name = header.substr(1);
  for (const std::string& f : rule.forbidden) {
    if (f[0] == '<') {
      if (starts_with(name, f.substr(1))) return true;
    } else if (header[0] == '"' && starts_with(name, f)) {
      return true;
    }
  }
  return false;
}

bool binds(const Rule& rule, const std::string& path) {
  for (const std::string& e : rule.except)
    if (starts_with(path, e)) return false;
  for (const std::string& f : rule.files)
    if (starts_with(path, f)) return true;
  return false;
}

bool is_source(const fs::path& path) {
  const std::string ext = path.extension().string();
  return ext == ".cpp" || ext == ".hpp" || ext == ".h" || ext == ".cc" || ext == ".inc";
}

TEST(Layering, TheMatcherSeesEveryFormOfTheInclude) {
  const Rule sdl{"", {}, {}, {"<SDL"}};
  const Rule host{"", {}, {}, {"host/"}};
  const struct {
    const char* line;
    const Rule* rule;
    bool hit;
  } cases[] = {
      {"#include <SDL.h>", &sdl, true},
      {"  #  include \"SDL_audio.h\"", &sdl, true},
      {"#include <SDL2/SDL.h>", &sdl, true},
      {"#include \"host/sdl/sdl_audio.hpp\"", &sdl, false},  // our own header, without SDL
      {"// #include <SDL.h>", &sdl, false},
      {"#include \"host/common/frame.hpp\"", &host, true},
      {"#include <host/common/frame.hpp>", &host, false},  // not one of ours
      {"#include \"pc/host.hpp\"", &host, false},
      {"#include <vector>", &host, false},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> header = included(c.line);
    EXPECT_EQ(header && forbidden(*c.rule, *header), c.hit) << c.line;
  }
}

TEST(Layering, EveryRuleHoldsForEverySource) {
  const fs::path root = TORBANIX_SOURCE_DIR;
  std::vector<std::size_t> bound(rules().size(), 0);
  for (const char* dir : {"src", "tests", "bench", "tools"}) {
    if (!fs::exists(root / dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
      if (!entry.is_regular_file() || !is_source(entry.path())) continue;
      const std::string path = fs::relative(entry.path(), root).generic_string();
      std::vector<const Rule*> applying;
      for (std::size_t r = 0; r < rules().size(); ++r) {
        if (!binds(rules()[r], path)) continue;
        applying.push_back(&rules()[r]);
        ++bound[r];
      }
      if (applying.empty()) continue;
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        const std::optional<std::string> header = included(line);
        if (!header) continue;
        for (const Rule* rule : applying)
          if (forbidden(*rule, *header))
            ADD_FAILURE() << rule->what << ": " << path << ":" << number << ": " << line;
      }
    }
  }
  // Every rule found the files it is about.
  for (std::size_t r = 0; r < rules().size(); ++r) EXPECT_GT(bound[r], 0u) << rules()[r].what;
}

}  // namespace
