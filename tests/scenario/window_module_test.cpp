// The window library is loaded only for the window: the batch renderer and
// the headless host start without it, and without the terminal's sound too
// (the dynamic loader's own report of every library it opens tells).
#include <gtest/gtest.h>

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

}  // namespace
