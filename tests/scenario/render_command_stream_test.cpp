// The render command as a batch tool: a progress bar only when standard error
// is a terminal, nothing on standard output, a file that appears only when
// complete (an interrupted run leaves the folder empty), and memory that grows
// with the width of the picture, not with its area.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "scenario_support.hpp"

namespace {

namespace fs = std::filesystem;

struct Child {
  pid_t pid = -1;
  int err_fd = -1;  // read end of standard error (pty master or pipe)
  int out_fd = -1;  // read end of standard output
};

// Starts torbanix in dir with standard output on a pipe and standard error on
// a fresh pseudo-terminal (or a pipe).
Child spawn(const fs::path& dir, const std::vector<std::string>& args, bool err_on_terminal) {
  Child c;
  int out_pipe[2];
  if (::pipe(out_pipe) != 0) return c;
  int err_write = -1;
  if (err_on_terminal) {
    c.err_fd = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (c.err_fd < 0 || ::grantpt(c.err_fd) != 0 || ::unlockpt(c.err_fd) != 0) return c;
    err_write = ::open(::ptsname(c.err_fd), O_RDWR | O_NOCTTY);
  } else {
    int err_pipe[2];
    if (::pipe(err_pipe) != 0) return c;
    c.err_fd = err_pipe[0];
    err_write = err_pipe[1];
  }
  const std::string program = scenario::binary();
  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  c.pid = ::fork();
  if (c.pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_write, STDERR_FILENO);
    const int devnull = ::open("/dev/null", O_RDONLY);
    ::dup2(devnull, STDIN_FILENO);
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_write);
  c.out_fd = out_pipe[0];
  return c;
}

struct Finished {
  int status = -1;  // exit status, 128 + N after signal N
  std::string out, err;
  long max_rss_kb = 0;
};

// Reads both outputs until the child ends, then reaps it.
Finished finish(Child& c) {
  Finished f;
  std::vector<pollfd> fds = {{c.out_fd, POLLIN, 0}, {c.err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&f.out, &f.err};
  int open_fds = 2;
  while (open_fds > 0) {
    if (::poll(fds.data(), fds.size(), 60000) <= 0) break;
    for (size_t i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, size_t(n));
      } else {  // end of file, or EIO once the terminal's last writer is gone
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  int wstatus = 0;
  rusage usage{};
  ::wait4(c.pid, &wstatus, 0, &usage);
  f.max_rss_kb = usage.ru_maxrss;
  f.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  for (pollfd& p : fds)
    if (p.fd >= 0) ::close(p.fd);
  return f;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  return names;
}

TEST(RenderCommandStream, ProgressBarOnlyWhenStandardErrorIsATerminal) {
  scenario::TempDir dir;
  for (const bool terminal : {true, false}) {
    Child c = spawn(dir.path(), {"render", "--size=200x150", "--output=p.tga"}, terminal);
    ASSERT_GT(c.pid, 0);
    const Finished f = finish(c);
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.out, "") << "nothing on standard output";
    // At the end, one line naming the file and the time taken.
    std::string err = f.err;  // a terminal ends its lines in \r\n
    for (size_t at; (at = err.find("\r\n")) != std::string::npos;) err.erase(at, 1);
    const size_t bar_end = err.rfind('\r');
    const std::string last_line = err.substr(bar_end == std::string::npos ? 0 : bar_end + 1);
    EXPECT_THAT(last_line,
                ::testing::MatchesRegex(
                    "torbanix render: wrote p\\.tga \\(200x150\\) in [0-9]+\\.[0-9][0-9] s\n"));
    if (terminal) {
      EXPECT_NE(f.err.find("100%"), std::string::npos) << f.err;
      EXPECT_NE(f.err.find("elapsed"), std::string::npos) << f.err;
      EXPECT_NE(f.err.find('\r'), std::string::npos) << "the bar is redrawn in place";
    } else {
      EXPECT_EQ(f.err.find('\r'), std::string::npos) << "no progress bar into a pipe: " << f.err;
      EXPECT_EQ(f.err, last_line) << "only the final line into a pipe";
    }
    EXPECT_EQ(fs::file_size(dir.path() / "p.tga"), 18u + 200u * 150u * 3u);
  }
}

class InterruptedRender : public ::testing::TestWithParam<int> {};

// While the rows are computed only a hidden temporary exists; the signal
// removes it and the picture's own name never appears.
TEST_P(InterruptedRender, LeavesTheFolderEmpty) {
  scenario::TempDir dir;
  Child c =
      spawn(dir.path(),
            {"render", "--size=4096x4096", "--iterations=2048", "--threads=2", "--output=big.tga"},
            false);
  ASSERT_GT(c.pid, 0);
  bool temporary_seen = false;
  for (int i = 0; i < 600 && !temporary_seen; ++i) {
    for (const std::string& name : names_in(dir.path())) {
      EXPECT_NE(name, "big.tga") << "the picture cannot be complete yet";
      if (name.rfind(".big.tga", 0) == 0 && fs::file_size(dir.path() / name) > 0)
        temporary_seen = true;
    }
    if (!temporary_seen) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(c.pid, GetParam());
  const Finished f = finish(c);
  EXPECT_TRUE(temporary_seen);
  EXPECT_EQ(f.status, 128 + GetParam());
  EXPECT_EQ(f.out, "");
  EXPECT_TRUE(names_in(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRender, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) {
                           return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

// A 16384-wide picture of 1,536 rows is 75 MB of pixels; streamed row by row
// the process stays far below that.
TEST(RenderCommandStream, MemoryGrowsWithTheWidthNotTheArea) {
  scenario::TempDir dir;
  Child c = spawn(dir.path(),
                  {"render", "--size=16384x1536", "--center=3,2.25", "--width=6", "--iterations=1",
                   "--output=wide.tga"},
                  false);
  ASSERT_GT(c.pid, 0);
  const Finished f = finish(c);
  ASSERT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(fs::file_size(dir.path() / "wide.tga"), 18u + 16384u * 1536u * 3u);
  EXPECT_LT(f.max_rss_kb, 50 * 1024) << "resident set of " << f.max_rss_kb << " KB";
  fs::remove(dir.path() / "wide.tga");
}

}  // namespace
