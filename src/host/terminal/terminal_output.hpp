// What the terminal host writes, without ever waiting for the terminal: the
// bytes go out through the session's non-blocking descriptor for the
// terminal, and what the terminal cannot take yet waits here, in order,
// until it can. A picture frame is skipped while the one
// before is still on its way, so a slow terminal (a remote one, a sixel
// decoder at work) slows the frames, never the program.
#pragma once

#include <cstddef>
#include <string>

namespace host {

class TerminalOutput {
 public:
  TerminalOutput() = default;
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;
  ~TerminalOutput();

  // Writes to `fd`, a non-blocking descriptor that the caller keeps open
  // meanwhile.
  void open(int fd);
  void close();

  void write(const std::string& bytes);
  // Writes what the terminal takes now.
  void flush_some();
  // Waits up to `timeout_ms` for everything to be written, but no longer than
  // `stall_ms` for a terminal that takes nothing. False when something is
  // left.
  bool drain(int timeout_ms, int stall_ms);
  // Forgets what was not written yet (the terminal is being taken over anew).
  void discard();

  bool pending() const { return sent_ < buffer_.size(); }
  // The descriptor to poll for POLLOUT while pending, -1 if none.
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::string buffer_;
  std::size_t sent_ = 0;
};

}  // namespace host
