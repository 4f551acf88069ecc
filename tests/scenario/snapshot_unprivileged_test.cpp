// Snapshots of a person without special rights, through the real binary. A
// test run as root would see every folder as writable and every file as
// readable, so as root the binary is started under an unprivileged user
// (setpriv), for which the folder's permissions bind again.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "graphics_scenarios.hpp"
#include "scenario_support.hpp"

namespace {

using namespace graphics_scenarios;
using scenario::RunResult;
namespace fs = std::filesystem;

constexpr const char* kSetpriv = "/usr/bin/setpriv";
constexpr int kNobody = 65534;

// One true-colour picture answered with Tab; the key after the save's chord
// only when the save succeeds; the status box, the summary, Esc and the
// farewell.
std::string save_script(bool succeeds) {
  return kLeaveIntro + kAcceptForm + "e01x" + kAfterTrueColour + "<Tab>" +
         (succeeds ? "<wait:100>x" : "") + "<wait:100>x<wait:100>x<Esc><poll:1>x";
}

// Columns `column`.. of row `row` (1-based) of a recorded text screen, whose
// rows are UTF-8.
std::string cells(const RunResult& run, int screen, int row, int column, int count) {
  const std::string line = run.screen_row(screen, row);
  std::string out;
  int cell = 1;
  for (std::size_t i = 0; i < line.size() && cell < column + count; ++cell) {
    const auto lead = static_cast<unsigned char>(line[i]);
    const std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (cell >= column) out += line.substr(i, n);
    i += n;
  }
  return out;
}

// While alive, the scenario runs start the binary as user and group 65534,
// through a small wrapper script named by TORBANIX_BINARY.
class AsNobody {
 public:
  AsNobody() {
    const char* before = std::getenv("TORBANIX_BINARY");
    if (before != nullptr) previous_ = before, had_previous_ = true;
    const std::string real = scenario::binary();
    wrapper_ = dir_.path() / "as-nobody";
    std::ofstream(wrapper_) << "#!/bin/sh\nexec " << kSetpriv << " --reuid=" << kNobody
                            << " --regid=" << kNobody << " --clear-groups -- '" << real
                            << "' \"$@\"\n";
    fs::permissions(wrapper_, fs::perms::owner_all);
    ::setenv("TORBANIX_BINARY", wrapper_.c_str(), 1);
  }
  ~AsNobody() {
    if (had_previous_) {
      ::setenv("TORBANIX_BINARY", previous_.c_str(), 1);
    } else {
      ::unsetenv("TORBANIX_BINARY");
    }
  }
  AsNobody(const AsNobody&) = delete;
  AsNobody& operator=(const AsNobody&) = delete;

 private:
  scenario::TempDir dir_;
  fs::path wrapper_;
  std::string previous_;
  bool had_previous_ = false;
};

class SnapshotUnprivileged : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "not root: the ordinary scenarios already run without rights";
    if (::access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "no setpriv to give up the rights with";
  }
  // The binary must be reachable for the unprivileged user.
  static bool binary_reachable() {
    struct stat st {};
    return ::stat(scenario::binary().c_str(), &st) == 0 && (st.st_mode & S_IXOTH) != 0;
  }
};

TEST_F(SnapshotUnprivileged, AReadOnlyFolderIsReportedAndStaysAsItWas) {
  if (!binary_reachable()) GTEST_SKIP() << "the binary cannot be run by other users";
  scenario::RunOptions options;
  options.dir = std::make_shared<scenario::TempDir>();
  const fs::path folder = options.dir->path();
  std::ofstream(folder / "notes.txt") << "hello";
  fs::create_directory(folder / ".record");
  ASSERT_EQ(::chmod((folder / ".record").c_str(), 0777), 0);  // the recording has its place
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);

  RunResult run;
  {
    AsNobody nobody;
    run = scenario::run_headless(save_script(false), {}, options);
  }
  ::chmod(folder.c_str(), 0700);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.files(), std::vector<std::string>{"notes.txt"}) << "no snapshot, no temporary file";
  EXPECT_EQ(run.file("notes.txt"), "hello");
  // The status box: the message and an empty second row; one key read there.
  constexpr int kBox = 15;
  EXPECT_EQ(cells(run, kBox, 3, 26, 30), "Couldn't open a save file.    ");
  EXPECT_EQ(cells(run, kBox, 4, 26, 30), std::string(30, ' '));
  EXPECT_EQ(count_of(events_named(run, "tone"), "tone 277"), 0) << "no chord after a failure";
  EXPECT_EQ(run.screens(), 18);
}

TEST_F(SnapshotUnprivileged, AFileNobodyMayReadKeepsItsNameAndItsContents) {
  if (!binary_reachable()) GTEST_SKIP() << "the binary cannot be run by other users";
  scenario::RunOptions options;
  options.dir = std::make_shared<scenario::TempDir>();
  const fs::path folder = options.dir->path();
  std::ofstream(folder / "torban00.tga") << "somebody else's";
  ASSERT_EQ(::chmod((folder / "torban00.tga").c_str(), 0), 0);  // owned by root, no rights at all
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);

  RunResult run;
  {
    AsNobody nobody;
    run = scenario::run_headless(save_script(true), {}, options);
  }
  ASSERT_EQ(run.status, 0) << run.err;
  struct stat st {};
  ASSERT_EQ(::stat((folder / "torban00.tga").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0u);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(run.file("torban00.tga"), "somebody else's");
  EXPECT_EQ(run.files(), (std::vector<std::string>{"torban00.tga", "torban01.tga"}));
  const std::string saved = run.file("torban01.tga");
  ASSERT_EQ(saved.size(), 921618u);
  EXPECT_EQ(saved.substr(0, 18), std::string("\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                                             "\x80\x02\xE0\x01\x18\x20",
                                             18));
  ASSERT_EQ(::stat((folder / "torban01.tga").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, unsigned(kNobody)) << "written by the unprivileged user";
  constexpr int kBox = 16;
  EXPECT_EQ(cells(run, kBox, 3, 26, 30), "Image saved as torban01.tga;  ");
}

}  // namespace
