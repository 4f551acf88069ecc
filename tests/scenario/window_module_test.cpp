// The window library is loaded only for the window: the batch renderer and
// the headless host start without it, and without the terminal's sound too
// (the dynamic loader's own report of every library it opens tells).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "scenario_support.hpp"

namespace {

using scenario::RunOptions;
using scenario::RunResult;

// Standard error of a run with the loader's report of the files it opens.
RunResult run_reporting_libraries(const std::vector<std::string>& args) {
  RunOptions options;
  options.env.emplace_back("LD_DEBUG", "files");
  return scenario::run_torbanix(args, options);
}

bool opened(const RunResult& run, const std::string& library) {
  return run.err.find("file=" + library) != std::string::npos;
}

TEST(WindowModule, RenderLoadsNoWindowLibrary) {
  const RunResult run =
      run_reporting_libraries({"render", "--iterations=1", "--size=2x2", "--output=a.tga"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(opened(run, "libc.so")) << "the loader reported nothing: the check would see nothing";
  EXPECT_FALSE(opened(run, "libSDL2")) << run.err;
  EXPECT_FALSE(opened(run, "torbanix-sdl")) << run.err;
  EXPECT_FALSE(opened(run, "torbanix-sound")) << run.err;
  EXPECT_FALSE(opened(run, "libasound")) << run.err;
}

TEST(WindowModule, HeadlessHostLoadsNoWindowLibrary) {
  const RunResult run = run_reporting_libraries({"--host=headless", "--keys=<wait:1000>x<Esc>"});
  ASSERT_FALSE(run.timed_out);
  EXPECT_TRUE(opened(run, "libc.so"));
  EXPECT_FALSE(opened(run, "libSDL2")) << run.err;
  EXPECT_FALSE(opened(run, "torbanix-sdl")) << run.err;
  EXPECT_FALSE(opened(run, "torbanix-sound")) << run.err;
  EXPECT_FALSE(opened(run, "libasound")) << run.err;
}

#ifdef TORBANIX_HAVE_SDL
// Asked for, the window is the module's: loaded (here to find no display).
TEST(WindowModule, TheWindowLoadsTheModule) {
  const RunResult run = run_reporting_libraries({"--host=sdl"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(opened(run, "libSDL2")) << run.err;
}
#endif

#ifdef TORBANIX_HAVE_SDL
// A module file that is no whole module of this build is passed over, in one
// line, for the next place (the installed tree); without one, the run ends
// with that line. A module cut short used to be mapped and to fault (SIGBUS);
// one of another build is a real module whose table has another version.
struct PlantedModule {
  const char* what;
  const char* beside;  // what lies beside the program: "cut", "fifo", "stale"
  bool installed;      // a good copy in ../lib/torbanix/
  const char* said;    // in standard error
  bool falls_back;     // the installed copy is used
};

TEST(WindowModule, AModuleThatCannotServeIsPassedOver) {
  namespace fs = std::filesystem;
  const fs::path built = fs::path(scenario::binary()).parent_path() / "torbanix-sdl.so";
  const PlantedModule cases[] = {
      {"cut short, then the installed copy", "cut", true, "cut short", true},
      {"a FIFO, then the installed copy", "fifo", true, "not a file", true},
      {"cut short and nothing else", "cut", false, "cut short", false},
      {"of another build, then the installed copy", "stale", true, "of another build", true},
      {"of another build and nothing else", "stale", false, "of another build", false},
  };
  for (const PlantedModule& c : cases) {
    scenario::TempDir tree;
    const fs::path program = scenario::copy_of_program(tree.path());
    const fs::path beside = tree.path() / "bin/torbanix-sdl.so";
    if (std::string(c.beside) == "fifo") {
      ASSERT_EQ(::mkfifo(beside.c_str(), 0644), 0);
    } else if (std::string(c.beside) == "stale") {
      fs::copy_file(TORBANIX_STALE_MODULE, beside);
    } else {
      fs::copy_file(built, beside);
      fs::resize_file(beside, 96 * 1024);  // its code and data past the end
    }
    if (c.installed) fs::copy_file(built, tree.path() / "lib/torbanix/torbanix-sdl.so");
    RunOptions options;
    options.binary = program.string();
    options.timeout_seconds = 60;
    const RunResult run = scenario::run_torbanix({"--host=sdl"}, options);
    ASSERT_FALSE(run.timed_out) << c.what;
    EXPECT_EQ(run.status, 1) << c.what << "\n" << run.err;
    const std::string line = "cannot load the window module " + beside.string() + ": " + c.said;
    EXPECT_NE(run.err.find(line), std::string::npos) << c.what << "\n" << run.err;
    if (c.falls_back) {
      // Passed over for the installed copy, which then finds no display.
      EXPECT_NE(run.err.find("; using " + (tree.path() / "bin/../lib/torbanix").string()),
                std::string::npos)
          << c.what << "\n"
          << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << c.what << "\n" << run.err;
    } else {
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << "\n" << run.err;
    }
  }
}
#endif

}  // namespace
