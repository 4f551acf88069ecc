// A save cut short by a signal: the real binary, headless, is frozen the
// moment its snapshot file appears, while the rows are still being written;
// then it gets the signal. SIGINT and SIGTERM leave the folder as it was (no
// snapshot name for a half-written file, no temporary file); SIGKILL, which
// no program can answer, leaves at most a hidden temporary, never a
// torbanNN.tga, and the next run still saves under the first free name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "graphics_scenarios.hpp"
#include "scenario_support.hpp"

namespace {

using namespace graphics_scenarios;
namespace fs = std::filesystem;

constexpr uintmax_t kSnapshotBytes = 921618;

// The default picture in true colour, answered with Tab; the script ends
// there, so a save that is not interrupted ends the run with status 3.
const std::string kSaveScript = kLeaveIntro + kAcceptForm + "e01x" + kAfterTrueColour + "<Tab>";

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool is_temporary(const std::string& name) { return name.rfind(".torban", 0) == 0; }

// The binary, headless, in `dir`, lowered in priority so that the test reacts
// before the save has gone far; its output goes nowhere.
pid_t spawn(const fs::path& dir, const std::string& keys) {
  const std::string exe = scenario::binary();
  std::vector<std::string> text = {exe, "--host=headless", "--keys=" + keys};
  std::vector<char*> argv;
  for (std::string& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string cwd = dir.string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0 ||
        ::chdir(cwd.c_str()) != 0)
      ::_exit(126);
    ::setpriority(PRIO_PROCESS, 0, 10);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

// Exit status as a shell reports it: 128 + N after signal N.
int wait_status(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Stops `pid` as soon as a hidden temporary appears in `dir` (true), or
// lets the run end first (false). The name of the temporary in `*temporary`.
bool stop_when_the_save_starts(pid_t pid, const fs::path& dir, std::string* temporary) {
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0 || ::inotify_add_watch(watch, dir.c_str(), IN_CREATE) < 0) {
    ADD_FAILURE() << "inotify: " << std::strerror(errno);
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  bool stopped = false;
  while (!stopped && std::chrono::steady_clock::now() < deadline) {
    pollfd p{watch, POLLIN, 0};
    if (::poll(&p, 1, 20) > 0) {
      alignas(inotify_event) char buffer[4096];
      const ssize_t n = ::read(watch, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if (e->len > 0 && is_temporary(e->name)) {
          ::kill(pid, SIGSTOP);
          *temporary = e->name;
          stopped = true;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    if (!stopped && ::waitpid(pid, nullptr, WNOHANG | WNOWAIT) == pid) break;  // it ended
  }
  ::close(watch);
  return stopped;
}

struct Interrupted {
  bool caught = false;  // frozen with the file half written
  int status = -1;
  std::vector<std::string> left;
};

// Runs the save, freezes it in the middle of the rows, sends `sig`. A save
// that the test was too slow to catch is tried again, a few times.
Interrupted interrupt_a_save(const fs::path& dir, int sig) {
  Interrupted result;
  for (int attempt = 0; attempt < 4 && !result.caught; ++attempt) {
    for (const std::string& name : entries(dir)) fs::remove_all(dir / name);
    const pid_t pid = spawn(dir, kSaveScript);
    std::string temporary;
    const bool stopped = stop_when_the_save_starts(pid, dir, &temporary);
    std::error_code ec;
    const uintmax_t written = stopped ? fs::file_size(dir / temporary, ec) : 0;
    result.caught = stopped && !ec && written < kSnapshotBytes && !fs::exists(dir / "torban00.tga");
    ::kill(pid, stopped ? sig : SIGKILL);
    ::kill(pid, SIGCONT);
    result.status = wait_status(pid);
  }
  result.left = entries(dir);
  return result;
}

class InterruptedSave : public ::testing::TestWithParam<int> {};

TEST_P(InterruptedSave, LeavesTheFolderAsItWas) {
  const int sig = GetParam();
  scenario::TempDir dir;
  const Interrupted r = interrupt_a_save(dir.path(), sig);
  ASSERT_TRUE(r.caught) << "the save always ended before the test could stop it";
  // The signal ends the program as it would any program.
  EXPECT_EQ(r.status, 128 + sig);
  EXPECT_EQ(r.left, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedSave, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) {
                           return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

TEST(InterruptedSave, AKilledSaveLeavesNoSnapshotAndTheNextRunSaves) {
  scenario::TempDir dir;
  const Interrupted r = interrupt_a_save(dir.path(), SIGKILL);
  ASSERT_TRUE(r.caught) << "the save always ended before the test could stop it";
  EXPECT_EQ(r.status, 128 + SIGKILL);
  // Nothing under a snapshot's name; at most the hidden temporary.
  ASSERT_LE(r.left.size(), 1u);
  for (const std::string& name : r.left) EXPECT_TRUE(is_temporary(name)) << name;

  // The next run finds torban00.tga free and writes it whole.
  scenario::RunOptions options;
  options.dir = std::make_shared<scenario::TempDir>();
  for (const std::string& name : r.left)
    fs::copy_file(dir.path() / name, options.dir->path() / name);
  const scenario::RunResult next = scenario::run_torbanix(
      {"--host=headless",
       "--keys=" + kSaveScript + "<wait:100>x<wait:100>x<wait:100>x<Esc><poll:1>x"},
      options);
  EXPECT_EQ(next.status, 0) << next.err;
  std::error_code ec;
  EXPECT_EQ(fs::file_size(options.dir->path() / "torban00.tga", ec), kSnapshotBytes);
  // The killed run's temporary, which nobody holds any more, is gone.
  EXPECT_EQ(next.files(), std::vector<std::string>{"torban00.tga"});
}

}  // namespace
