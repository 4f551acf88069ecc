#include "host/terminal/terminal_session.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "sys/exit_registry.hpp"
#include "sys/file_writer.hpp"

namespace host {
namespace {

constexpr int kInFd = 0;
constexpr int kOutFd = 1;
constexpr int kErrFd = 2;

constexpr char kEnterSequence[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
// Led by ST, which ends an image or answer string that was cut off half
// way, so the rest is read as the commands it is.
constexpr char kLeaveSequence[] = "\x1b\\\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l";

termios g_original_termios;
// The raw settings, for taking the terminal back after a stop.
termios g_raw_termios;
volatile sig_atomic_t g_terminal_taken = 0;
volatile sig_atomic_t g_resized = 0;
// Set when the terminal hung up (the emulator closed, the connection
// dropped): it is not touched again.
volatile sig_atomic_t g_terminal_lost = 0;
// Set when a write found no room for kStallMs: the rest is given up at once.
volatile sig_atomic_t g_terminal_stalled = 0;
int g_wake_pipe[2] = {-1, -1};
// The non-blocking descriptors for the terminal's output and for standard
// error where that is a terminal too (-1 where it is not). When the terminal
// could not be opened again, the shared descriptor itself was made
// non-blocking: its flags before are given back at the end.
int g_out_fd = -1;
int g_err_fd = -1;
int g_shared_out_flags = -1;
// Standard error while the alternate screen is up goes to a temporary file and
// is copied to the terminal once it is restored; -1 when not captured.
int g_saved_stderr = -1;
int g_stderr_capture = -1;
// The registration of restore_terminal with the signal and exit registry.
int g_cleanup = -1;
struct sigaction g_previous_winch;
struct sigaction g_previous_tstp;

// Async-signal-safe: a terminal that took nothing for kStallMs is given up,
// and what follows is given up at once.
bool write_bounded(int fd, const char* data, std::size_t size) {
  if (fd < 0) return false;
  if (sys::write_all_waiting(fd, data, size, g_terminal_stalled ? 0 : kStallMs)) return true;
  if (errno == ETIMEDOUT) g_terminal_stalled = 1;
  return false;
}

// The settings of the terminal put in place now; what was typed and not yet
// read is dropped. (TCSAFLUSH would first wait for the output to drain, for
// ever on a terminal that does not read.)
void set_terminal(const termios& settings) {
  ::tcflush(kInFd, TCIFLUSH);
  ::tcsetattr(kInFd, TCSANOW, &settings);
}

// Async-signal-safe: only sigprocmask, write, poll, tcsetattr, tcflush, fcntl,
// dup2, lseek, read, close. `then` is written to the restored terminal last
// (the program's standard output, on a normal way out).
void restore_terminal_then(const char* then, std::size_t then_size) {
  if (!g_terminal_taken) return;
  g_terminal_taken = 0;
  // A job in the background may give the terminal back too: SIGTTOU would
  // stop it here for good.
  const sys::TerminalSignalsHeld held;
  if (!g_terminal_lost) {
    write_bounded(g_out_fd, kLeaveSequence, sizeof kLeaveSequence - 1);
    set_terminal(g_original_termios);
  }
  if (g_saved_stderr >= 0) {
    ::dup2(g_saved_stderr, kErrFd);
    ::close(g_saved_stderr);
    g_saved_stderr = -1;
    if (g_stderr_capture >= 0) {
      char buffer[4096];
      ::lseek(g_stderr_capture, 0, SEEK_SET);
      // Standard error is a terminal here: the same rule as for the output.
      const int to = g_err_fd >= 0 ? g_err_fd : kErrFd;
      for (;;) {
        const ssize_t n = ::read(g_stderr_capture, buffer, sizeof buffer);
        if (n <= 0 || g_terminal_lost) break;
        if (!write_bounded(to, buffer, static_cast<std::size_t>(n))) break;
      }
      ::close(g_stderr_capture);
      g_stderr_capture = -1;
    }
  }
  if (then_size > 0 && !g_terminal_lost) write_bounded(g_out_fd, then, then_size);
  if (g_shared_out_flags >= 0) {
    ::fcntl(kOutFd, F_SETFL, g_shared_out_flags);
    g_shared_out_flags = -1;
    g_out_fd = -1;
  }
}

// Registered with the signal and exit registry, which calls it for every
// terminating signal (then the signal does what it would have done).
void restore_terminal() { restore_terminal_then(nullptr, 0); }

// Ctrl+Z (read as a key and raised) or a stop sent from elsewhere: the
// terminal is given back, the process stops as it would by default, and on
// `fg` (SIGCONT) it takes the terminal again and repaints everything (as
// after a change of size). Async-signal-safe.
void on_stop_signal(int) {
  const int saved_errno = errno;
  const bool taken = g_terminal_taken != 0 && !g_terminal_lost;
  if (taken) {
    const sys::TerminalSignalsHeld held;
    write_bounded(g_out_fd, kLeaveSequence, sizeof kLeaveSequence - 1);
    set_terminal(g_original_termios);
  }
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  ::sigaction(SIGTSTP, &stop, &ours);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(SIGTSTP);  // stops here until SIGCONT
  ::sigaction(SIGTSTP, &ours, nullptr);
  if (taken) {
    // Resumed in the background (bg), SIGTTOU stops us here until fg.
    g_terminal_stalled = 0;
    set_terminal(g_raw_termios);
    write_bounded(g_out_fd, kEnterSequence, sizeof kEnterSequence - 1);
  }
  g_resized = 1;
  if (g_wake_pipe[1] >= 0) {
    const char c = 'c';
    [[maybe_unused]] ssize_t n = ::write(g_wake_pipe[1], &c, 1);
  }
  errno = saved_errno;
}

void on_window_change(int) {
  const int saved_errno = errno;
  g_resized = 1;
  if (g_wake_pipe[1] >= 0) {
    const char c = 'w';
    [[maybe_unused]] ssize_t n = ::write(g_wake_pipe[1], &c, 1);
  }
  errno = saved_errno;
}

void restore_terminal_at_exit() { restore_terminal(); }

bool same_terminal(int a, int b) {
  struct stat sa {
  }, sb{};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) &&
         S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev;
}

// The terminal's output descriptor: one of our own, else the shared one made
// non-blocking until the terminal is given back.
void open_output() {
  g_out_fd = open_terminal_nonblocking(kOutFd);
  if (g_out_fd < 0) {
    const int flags = ::fcntl(kOutFd, F_GETFL);
    if (flags >= 0 && ::fcntl(kOutFd, F_SETFL, flags | O_NONBLOCK) == 0) {
      g_shared_out_flags = flags;
      g_out_fd = kOutFd;
    }
  }
  g_err_fd = ::isatty(kErrFd) ? open_terminal_nonblocking(kErrFd) : -1;
}

void close_descriptors() {
  for (int* fd : {&g_out_fd, &g_err_fd}) {
    if (*fd > kErrFd) ::close(*fd);
    *fd = -1;
  }
  for (int& fd : g_wake_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

}  // namespace

bool terminal_size(int* columns, int* rows, int* cell_width, int* cell_height) {
  winsize ws{};
  if (::ioctl(kOutFd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  *columns = ws.ws_col;
  *rows = ws.ws_row;
  // The pixel fields, where the terminal fills them in (0 where it does not).
  if (cell_width) *cell_width = ws.ws_xpixel / ws.ws_col;
  if (cell_height) *cell_height = ws.ws_ypixel / ws.ws_row;
  return true;
}

int open_terminal_nonblocking(int fd) {
  constexpr int kFlags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  if (const char* name = ::ttyname(fd)) {
    const int own = ::open(name, kFlags);
    if (own >= 0 && same_terminal(own, fd)) return own;
    if (own >= 0) ::close(own);
  }
  // A terminal of another file system view (a container's, a foreign pty):
  // its descriptor's own link opens it again all the same.
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  const int own = ::open(path, kFlags);
  if (own >= 0 && same_terminal(own, fd)) return own;
  if (own >= 0) ::close(own);
  return -1;
}

bool TerminalSession::open(std::string* error) {
  if (::tcgetattr(kInFd, &g_original_termios) != 0) {
    if (error) *error = "cannot read the terminal settings of standard input";
    return false;
  }
  if (::pipe(g_wake_pipe) != 0) {
    if (error) *error = "cannot create a pipe for the terminal host";
    return false;
  }
  for (int fd : g_wake_pipe) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  open_output();
  if (g_out_fd < 0) {
    close_descriptors();
    if (error) *error = "cannot write to the terminal without waiting for it";
    return false;
  }

  termios raw = g_original_termios;
  // Keys arrive byte by byte as typed: no echo, no line editing, no signals
  // from Ctrl+C / Ctrl+Z / Ctrl+\ (Ctrl+C is read as a request to quit), no
  // flow control, no CR/LF translation. Reads return at once (the host
  // waits with poll).
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  g_raw_termios = raw;

  g_terminal_lost = 0;
  g_terminal_stalled = 0;
  if (g_cleanup < 0) g_cleanup = sys::add_cleanup(restore_terminal);
  struct sigaction winch {};
  winch.sa_handler = on_window_change;
  sigemptyset(&winch.sa_mask);
  winch.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &winch, &g_previous_winch);
  struct sigaction tstp {};
  tstp.sa_handler = on_stop_signal;
  sigemptyset(&tstp.sa_mask);
  tstp.sa_flags = SA_RESTART;
  ::sigaction(SIGTSTP, nullptr, &g_previous_tstp);
  // A shell without job control ignores stops for us: so do we.
  if (g_previous_tstp.sa_handler != SIG_IGN) ::sigaction(SIGTSTP, &tstp, nullptr);
  static bool at_exit_registered = false;
  if (!at_exit_registered) at_exit_registered = std::atexit(restore_terminal_at_exit) == 0;

  if (::isatty(kErrFd)) {
    std::FILE* capture = std::tmpfile();
    if (capture) {
      g_stderr_capture = ::dup(::fileno(capture));
      std::fclose(capture);
      g_saved_stderr = ::dup(kErrFd);
      if (g_stderr_capture >= 0 && g_saved_stderr >= 0) {
        std::fflush(stderr);
        ::dup2(g_stderr_capture, kErrFd);
      }
    }
  }

  // Marked as taken first, so a signal in between still gives it back.
  g_terminal_taken = 1;
  set_terminal(raw);
  write_bounded(g_out_fd, kEnterSequence, sizeof kEnterSequence - 1);
  open_ = true;
  return true;
}

void TerminalSession::close(const std::string& then) {
  if (!open_) return;
  open_ = false;
  std::fflush(stderr);
  restore_terminal_then(then.data(), then.size());
  sys::remove_cleanup(g_cleanup);
  g_cleanup = -1;
  ::sigaction(SIGWINCH, &g_previous_winch, nullptr);
  ::sigaction(SIGTSTP, &g_previous_tstp, nullptr);
  close_descriptors();
}

int TerminalSession::output_fd() const { return g_out_fd; }
int TerminalSession::wake_fd() const { return g_wake_pipe[0]; }

bool TerminalSession::take_resized() {
  if (!g_resized) return false;
  g_resized = 0;
  return true;
}

void TerminalSession::mark_lost() { g_terminal_lost = 1; }
bool TerminalSession::lost() const { return g_terminal_lost != 0; }
void TerminalSession::mark_stalled() { g_terminal_stalled = 1; }

bool TerminalSession::write(const char* data, std::size_t size) {
  if (g_terminal_lost) return false;
  return write_bounded(g_out_fd, data, size);
}

}  // namespace host
