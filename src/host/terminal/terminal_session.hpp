// The terminal itself, taken for the terminal host and given back: raw keys,
// the alternate screen, the cursor hidden, standard error kept aside, the
// signals that stop, resume and resize it. What must reach the terminal from
// a signal handler (the original settings, the "leave" sequence, the kept
// standard error) lives in process-wide state here, written before the
// handlers are installed and read only by async-signal-safe calls.
//
// Nothing here ever waits for a terminal that does not read: every byte goes
// out through a non-blocking descriptor of the terminal's own, and a write
// that gets no room for kStallMs is given up (and every later one at once),
// so a stalled remote session or a pty nobody reads never holds up an exit.
#pragma once

#include <cstddef>
#include <string>

namespace host {

// How long a write waits for a terminal that takes nothing.
inline constexpr int kStallMs = 200;

// The terminal's size in characters (and its cell size in pixels where it
// tells one, else 0); false when it cannot be told.
bool terminal_size(int* columns, int* rows, int* cell_width = nullptr, int* cell_height = nullptr);

// A descriptor of our own for the terminal behind `fd`, non-blocking and
// close-on-exec: the terminal opened again by its name, or through
// /proc/self/fd where it has no name we can see. -1 when neither works.
int open_terminal_nonblocking(int fd);

class TerminalSession {
 public:
  TerminalSession() = default;
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  ~TerminalSession() { close(); }

  // Takes the terminal on standard input and output. False with `*error`.
  bool open(std::string* error);
  // Gives it back (also done by the signal handlers and at exit, whichever
  // comes first), then writes `then` (what the program wrote meanwhile).
  void close(const std::string& then = {});

  // The non-blocking descriptor for the terminal's output.
  int output_fd() const;
  // Readable when a signal (a change of size, a resumption) wants the host.
  int wake_fd() const;
  // Whether the size changed (or the terminal was taken back after a stop)
  // since the last call.
  bool take_resized();
  // The terminal hung up: it is not touched again.
  void mark_lost();
  bool lost() const;
  // The terminal stopped taking bytes: what is still to be written to it on
  // the way out is given up at once.
  void mark_stalled();

  // Writes to the terminal, waiting for room no longer than the stall rule
  // allows. False when the terminal did not take it all.
  bool write(const char* data, std::size_t size);
  bool write(const std::string& bytes) { return write(bytes.data(), bytes.size()); }

 private:
  bool open_ = false;
};

}  // namespace host
