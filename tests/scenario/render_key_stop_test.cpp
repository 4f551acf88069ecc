// A key pressed while a picture is drawn stops it after the row in progress,
// however many threads compute rows ahead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics_scenarios.hpp"
#include "scenario_support.hpp"

namespace {

using scenario::RunOptions;
using scenario::RunResult;

class KeyStopsThePicture : public ::testing::TestWithParam<std::string> {};

TEST_P(KeyStopsThePicture, AfterTheRowInProgressWithTheSameRows) {
  using namespace graphics_scenarios;
  // The key comes at the 40th row's test; Tab then saves the partial picture.
  const std::string keys = kLeaveIntro + kAcceptForm + "e01x" + "<poll:40>k" + "<wait:100><Tab>" +
                           "<wait:100>x<wait:100>x<wait:100>x<Esc><poll:1>x";
  std::vector<std::string> args;
  if (!GetParam().empty()) args.push_back("--threads=" + GetParam());
  const RunResult run = scenario::run_headless(keys, args);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string snapshot = run.file("torban00.tga");
  ASSERT_EQ(snapshot.size(), 921618u);

  RunOptions same_dir;
  same_dir.dir = run.dir;
  const RunResult full = scenario::run_torbanix({"render", "--output=full.tga"}, same_dir);
  ASSERT_EQ(full.status, 0) << full.err;
  const std::string picture = full.file("full.tga");

  // The file's rows run from the top: the 40 bottom rows are the picture's,
  // every row above them is black.
  constexpr size_t kRow = 1920;
  for (int y = 0; y < 480; ++y) {
    const std::string got = snapshot.substr(18 + size_t(y) * kRow, kRow);
    if (y >= 440) {
      ASSERT_EQ(got, picture.substr(18 + size_t(y) * kRow, kRow)) << "row " << y;
    } else {
      ASSERT_EQ(got, std::string(kRow, '\0')) << "row " << y << " was drawn";
    }
  }
  // The stopping key is read after the chord, then Tab answers.
  const std::vector<std::string> keys_read = graphics_scenarios::events_named(run, "key");
  bool found = false;
  for (size_t i = 0; i + 1 < keys_read.size(); ++i)
    found |= keys_read[i] == "key 107" && keys_read[i + 1] == "key 9";
  EXPECT_TRUE(found);
}

INSTANTIATE_TEST_SUITE_P(Threads, KeyStopsThePicture, ::testing::Values("", "1", "2", "8"),
                         [](const auto& info) {
                           return info.param.empty() ? std::string("cores")
                                                     : "threads" + info.param;
                         });

}  // namespace
