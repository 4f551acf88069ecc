// The signal and exit registry, each case in a child process: every
// terminating signal runs the cleanups once and then ends the process with
// that signal; a signal ignored at the start stays ignored; a stop request
// takes the first SIGINT or SIGTERM, the second ends the process cleanly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "sys/exit_registry.hpp"
#include "sys/file_writer.hpp"

namespace {

namespace fs = std::filesystem;

int g_report = -1;  // the pipe a child's cleanup reports through

void report_cleanup() {
  const char c = 'c';
  [[maybe_unused]] const ssize_t n = ::write(g_report, &c, 1);
}

// A cleanup that is hit by more signals while it runs.
void cleanup_under_fire() {
  report_cleanup();
  ::kill(::getpid(), SIGTERM);
  ::kill(::getpid(), SIGHUP);
  report_cleanup();
}

struct ChildEnd {
  int signal = 0;  // 0: exited
  int status = 0;
  std::string reported;
};

// Runs `body` in a child with a report pipe; returns how it ended.
template <typename F>
ChildEnd in_child(F body) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    // Every signal starts at its default, whatever the shell that started the
    // tests ignored: a signal ignored at the start stays ignored by design.
    for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
    ::close(fds[0]);
    g_report = fds[1];
    body();
    ::_exit(0);
  }
  ::close(fds[1]);
  ChildEnd end;
  char buffer[64];
  ssize_t n = 0;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
    end.reported.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  if (WIFEXITED(status)) end.status = WEXITSTATUS(status);
  return end;
}

class EveryTerminatingSignal : public ::testing::TestWithParam<int> {};

TEST_P(EveryTerminatingSignal, RemovesTheTemporariesAndEndsTheProcessWithIt) {
  const int sig = GetParam();
  std::string pattern = (fs::temp_directory_path() / "torbanix-registry-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const ChildEnd end = in_child([&] {
    sys::install_signal_handlers();
    sys::add_cleanup(report_cleanup);
    const int dir = ::open(pattern.c_str(), O_PATH | O_DIRECTORY);
    if (sys::create_temporary(dir, "p.tga") == nullptr) ::_exit(10);
    ::raise(sig);
    ::_exit(11);  // not reached
  });
  EXPECT_EQ(end.signal, sig) << "exit status " << end.status;
  EXPECT_EQ(end.reported, "c");
  EXPECT_TRUE(fs::is_empty(pattern));
  fs::remove_all(pattern);
}

INSTANTIATE_TEST_SUITE_P(Signals, EveryTerminatingSignal,
                         ::testing::Values(SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGUSR1,
                                           SIGUSR2, SIGALRM, SIGABRT, SIGXCPU, SIGVTALRM, SIGPROF),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(ExitRegistry, ASignalIgnoredAtTheStartStaysIgnored) {
  const ChildEnd end = in_child([] {
    ::signal(SIGHUP, SIG_IGN);  // as under nohup
    sys::install_signal_handlers();
    sys::add_cleanup(report_cleanup);
    ::raise(SIGHUP);
    ::_exit(7);
  });
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(end.status, 7);
  EXPECT_EQ(end.reported, "") << "no cleanup for an ignored signal";
}

TEST(ExitRegistry, CleanupsRunOnceHoweverManySignalsArrive) {
  const ChildEnd end = in_child([] {
    sys::install_signal_handlers();
    sys::add_cleanup(cleanup_under_fire);
    ::raise(SIGINT);
    ::_exit(11);
  });
  EXPECT_NE(end.signal, 0);
  EXPECT_EQ(end.reported, "cc") << "the cleanup ran once, to its end";
}

TEST(ExitRegistry, CleanupsRunNewestFirstAndCanBeRemoved) {
  static int order_fd = -1;
  const ChildEnd end = in_child([] {
    order_fd = g_report;
    sys::install_signal_handlers();
    sys::add_cleanup([] { [[maybe_unused]] auto n = ::write(order_fd, "1", 1); });
    const int gone = sys::add_cleanup([] { [[maybe_unused]] auto n = ::write(order_fd, "x", 1); });
    sys::add_cleanup([] { [[maybe_unused]] auto n = ::write(order_fd, "2", 1); });
    sys::remove_cleanup(gone);
    ::raise(SIGTERM);
  });
  EXPECT_EQ(end.signal, SIGTERM);
  EXPECT_EQ(end.reported, "21");
}

void note_stop(int) {
  const char c = 's';
  [[maybe_unused]] const ssize_t n = ::write(g_report, &c, 1);
}

TEST(ExitRegistry, AStopRequestTakesTheFirstSignalAndTheSecondEndsTheProcessCleanly) {
  std::string pattern = (fs::temp_directory_path() / "torbanix-registry-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const ChildEnd end = in_child([&] {
    sys::install_signal_handlers();
    sys::add_cleanup(report_cleanup);
    sys::set_stop_request(note_stop);
    const int dir = ::open(pattern.c_str(), O_PATH | O_DIRECTORY);
    if (sys::create_temporary(dir, "p.tga") == nullptr) ::_exit(10);
    ::raise(SIGTERM);  // asks the run to stop: the save goes on
    ::raise(SIGTERM);  // a second one: the temporaries go, the process ends
    ::_exit(11);
  });
  EXPECT_EQ(end.signal, SIGTERM);
  EXPECT_EQ(end.reported, "sc");
  EXPECT_TRUE(fs::is_empty(pattern)) << "nothing is left however many signals arrive";
  fs::remove_all(pattern);
}

}  // namespace
