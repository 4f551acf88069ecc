// The terminal host's lifetime on a real pseudo-terminal: a job started in
// the background and then killed ends with the signal's status instead of
// stopping for good on its way out; a terminal that hangs up while SIGHUP is
// ignored (nohup) ends the run instead of spinning.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "scenario_support.hpp"

namespace {

// The binary on the terminal `slave` as its standard input, output and error.
// With `unnamed`, the terminal has no name the program can find: a mount
// namespace of its own hides every pseudo-terminal's name (false when that
// cannot be done here).
[[noreturn]] void exec_on(int slave, bool unnamed = false,
                          const std::string& program = scenario::binary()) {
  if (unnamed && (::unshare(CLONE_NEWNS) != 0 ||
                  ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                  ::mount("none", "/dev/pts", "tmpfs", 0, nullptr) != 0 || ::ttyname(slave)))
    ::_exit(126);
  ::dup2(slave, 0);
  ::dup2(slave, 1);
  ::dup2(slave, 2);
  if (slave > 2) ::close(slave);
  ::setenv("TERM", "xterm-256color", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--host=terminal"),
                  nullptr};
  ::execv(argv[0], argv);
  ::_exit(127);
}

// Reads what the terminal shows until `until` appears or the time is up.
bool read_until(int master, const std::string& until, int seconds, std::string* seen) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) {
      char buffer[4096];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) return false;
      seen->append(buffer, static_cast<std::size_t>(n));
      if (seen->find(until) != std::string::npos) return true;
    }
  }
  return false;
}

// waitpid with a time limit; false when the child is still there.
bool wait_for(pid_t pid, int seconds, int* status, int flags = 0) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    const pid_t r = ::waitpid(pid, status, WNOHANG | flags);
    if (r == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

int open_terminal(int* master, int* slave) {
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  return ::openpty(master, slave, nullptr, nullptr, &size);
}

TEST(TerminalLifetime, AHangUpEndsTheRunWhenSighupIsIgnored) {
  int master = -1, slave = -1;
  ASSERT_EQ(open_terminal(&master, &slave), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(master);
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::signal(SIGHUP, SIG_IGN);  // as under nohup
    exec_on(slave);
  }
  ::close(slave);
  std::string seen;
  const bool started = read_until(master, "\x1b[?1049h", 60, &seen);
  ::close(master);  // the emulator is closed
  int status = 0;
  const bool ended = wait_for(pid, 30, &status);
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(started) << seen;
  ASSERT_TRUE(ended) << "the run went on after the terminal hung up";
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "as if the window were closed";
}

// A terminal that takes nothing more (a stalled remote session, a pty nobody
// reads) never holds up the way out: Ctrl+C and SIGTERM end the run at once
// with their usual status, whether the terminal has a name or not.
struct StalledExit {
  const char* name;
  bool ctrl_c;  // else SIGTERM
  bool unnamed;
};

void PrintTo(const StalledExit& c, std::ostream* os) { *os << c.name; }

class TerminalStalled : public testing::TestWithParam<StalledExit> {};

TEST_P(TerminalStalled, CtrlCAndSigtermEndTheRunAtOnce) {
  const StalledExit& c = GetParam();
  int master = -1, slave = -1;
  ASSERT_EQ(open_terminal(&master, &slave), 0);
  // A writer of our own on the terminal, to fill what it holds.
  const int filler = ::open(::ptsname(master), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(filler, 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(master);
    ::close(filler);
    exec_on(slave, c.unnamed);
  }
  ::close(slave);
  std::string seen;
  const bool started = read_until(master, "[?1049h", 60, &seen);
  // The intro drawn: nothing more for a moment.
  while (started && read_until(master, "[?1049l", 1, &seen)) {
  }
  int status = 0;
  if (!started && wait_for(pid, 1, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 126) {
    ::close(filler);
    ::close(master);
    GTEST_SKIP() << "no mount namespace here to hide the terminal's name";
  }
  // Nobody reads any more, and the terminal is full.
  const std::vector<char> junk(4096, 'x');
  while (::write(filler, junk.data(), junk.size()) > 0) {
  }
  const auto asked = std::chrono::steady_clock::now();
  if (c.ctrl_c)
    ASSERT_EQ(::write(master, "", 1), 1);
  else
    ::kill(pid, SIGTERM);
  const bool ended = wait_for(pid, 1, &status);
  const auto took = std::chrono::steady_clock::now() - asked;
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ::close(filler);
  ::close(master);
  ASSERT_TRUE(started) << seen;
  ASSERT_TRUE(ended) << "still running a second after the request";
  EXPECT_LT(took, std::chrono::seconds(1));
  if (c.ctrl_c) {
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
  } else {
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
  }
}

INSTANTIATE_TEST_SUITE_P(Exits, TerminalStalled,
                         testing::Values(StalledExit{"CtrlC", true, false},
                                         StalledExit{"Sigterm", false, false},
                                         StalledExit{"CtrlCUnnamed", true, true},
                                         StalledExit{"SigtermUnnamed", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

#ifdef TORBANIX_HAVE_SOUND_MODULE
// A sound device that never opens (its configuration a FIFO nobody writes)
// holds up neither Ctrl+C nor SIGTERM: the signals end the run as they would
// any program still starting.
class SoundHangs : public testing::TestWithParam<int> {};

// The program (or `program`) as the terminal's foreground job (which Ctrl+C
// interrupts), its sound configured by the ALSA configuration `config`.
pid_t start_with_sound(int master, int slave, const std::string& config,
                       const std::string& program = scenario::binary()) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(master);
    ::setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    exec_on(slave, false, program);
  }
  ::close(slave);
  return pid;
}

TEST_P(SoundHangs, TheSignalEndsTheRun) {
  const int signal_number = GetParam();
  scenario::TempDir dir;
  const std::string config = (dir.path() / "asound.conf").string();
  ASSERT_EQ(::mkfifo(config.c_str(), 0600), 0);
  int master = -1, slave = -1;
  ASSERT_EQ(open_terminal(&master, &slave), 0);
  const pid_t pid = start_with_sound(master, slave, config);
  // Started and waiting for the device: nothing on the terminal yet.
  std::string seen;
  read_until(master, "\x1b[?1049h", 1, &seen);
  if (signal_number == SIGINT)
    ASSERT_EQ(::write(master, "\x03", 1), 1);  // Ctrl+C: the terminal is not taken yet
  else
    ::kill(pid, signal_number);
  int status = 0;
  const bool ended = wait_for(pid, 2, &status);
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ::close(master);
  EXPECT_EQ(seen.find("\x1b[?1049h"), std::string::npos) << "the device opened after all";
  ASSERT_TRUE(ended) << "still running after the signal";
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), signal_number);
}

INSTANTIATE_TEST_SUITE_P(Signals, SoundHangs, testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return std::string(strsignal(info.param)); });

// A sound module beside the program that cannot serve (of another build, a
// FIFO) is passed over in one line, for the installed copy or for silence;
// either way the run goes on.
TEST(SoundModule, OneThatCannotServeIsPassedOverAndTheRunGoesOn) {
  namespace fs = std::filesystem;
  const fs::path built = fs::path(scenario::binary()).parent_path() / "torbanix-sound.so";
  const struct {
    bool fifo;  // else a module of another build
    bool installed;
    const char* said;
  } cases[] = {{false, true, "of another build"},
               {false, false, "of another build"},
               {true, true, "not a file"}};
  for (const auto& c : cases) {
    const bool installed = c.installed;
    scenario::TempDir tree;
    const fs::path program = scenario::copy_of_program(tree.path());
    const fs::path beside = tree.path() / "bin/torbanix-sound.so";
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(beside.c_str(), 0644), 0);
    } else {
      fs::copy_file(TORBANIX_STALE_MODULE, beside);
    }
    const fs::path copy = tree.path() / "bin/../lib/torbanix/torbanix-sound.so";
    if (installed) fs::copy_file(built, copy);
    const std::string config = scenario::source_path("tests/terminal/alsa-null.conf").string();
    int master = -1, slave = -1;
    ASSERT_EQ(open_terminal(&master, &slave), 0);
    const pid_t pid = start_with_sound(master, slave, config, program.string());
    std::string seen;
    const bool runs = read_until(master, "\x1b[?1049h", 60, &seen);
    if (runs) {
      ASSERT_EQ(::write(master, "\x03", 1), 1);  // Ctrl+C, once it runs
    }
    int status = 0;
    const bool ended = wait_for(pid, 30, &status);
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    read_until(master, "never shown", 1, &seen);  // what is left, the kept stderr too
    ::close(master);
    ASSERT_TRUE(runs) << c.said << ", installed " << installed << ": " << seen;
    ASSERT_TRUE(ended);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 130);
    const std::string line =
        "torbanix: cannot load the sound module " + beside.string() + ": " + c.said + "; " +
        (installed ? "using " + copy.string() : std::string("running silently"));
    EXPECT_NE(seen.find(line), std::string::npos) << seen;
    std::size_t said = 0;
    for (std::size_t at = seen.find("torbanix: "); at != std::string::npos;
         at = seen.find("torbanix: ", at + 1))
      ++said;
    EXPECT_EQ(said, 1u) << seen;
  }
}
#endif

// The shell of `torbanix --host=terminal &` and then `kill %1`: the job is
// stopped by SIGTTOU as it takes the terminal from the background; the kill
// sends SIGTERM and SIGCONT. The child process plays the shell and reports in
// its exit status how the job ended: the signal's number, 100 + the number
// of a stop after the kill, 99 when the terminal's settings changed.
TEST(TerminalLifetime, AKilledBackgroundJobEndsInsteadOfStoppingAgain) {
  int master = -1, slave = -1;
  ASSERT_EQ(open_terminal(&master, &slave), 0);
  const pid_t shell = ::fork();
  if (shell == 0) {
    ::close(master);
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    termios before{};
    ::tcgetattr(slave, &before);
    const pid_t job = ::fork();
    if (job == 0) {
      ::setpgid(0, 0);  // a background job: not the terminal's foreground group
      exec_on(slave);
    }
    ::setpgid(job, job);
    int status = 0;
    wait_for(job, 60, &status, WUNTRACED);  // stopped (tty output), or whatever came first
    ::kill(job, SIGTERM);
    ::kill(job, SIGCONT);
    int code = 98;
    if (wait_for(job, 30, &status, WUNTRACED)) {
      if (WIFSIGNALED(status)) code = WTERMSIG(status);
      if (WIFSTOPPED(status)) code = 100 + WSTOPSIG(status);
      if (WIFEXITED(status)) code = 200 + WEXITSTATUS(status) % 50;
    }
    ::kill(job, SIGKILL);
    termios after{};
    ::tcgetattr(slave, &after);
    if (code == SIGTERM && std::memcmp(&before, &after, sizeof before) != 0) code = 99;
    ::_exit(code);
  }
  ::close(slave);
  // Whatever the job writes is taken away, so it never blocks on output.
  int status = 0;
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    char buffer[4096];
    if (::poll(&p, 1, 50) > 0 && ::read(master, buffer, sizeof buffer) <= 0)
      std::this_thread::sleep_for(
          std::chrono::milliseconds(20));  // nobody on the terminal yet or any more
    ended = ::waitpid(shell, &status, WNOHANG) == shell;
  }
  ::close(master);
  if (!ended) {
    ::kill(shell, SIGKILL);
    ::waitpid(shell, &status, 0);
  }
  ASSERT_TRUE(ended);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), SIGTERM)
      << "100 + N: stopped by signal N; 99: terminal settings changed";
}

}  // namespace
