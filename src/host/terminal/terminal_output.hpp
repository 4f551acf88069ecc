// What the terminal host writes, without ever waiting for the terminal: the
// bytes go out through a non-blocking descriptor of our own for the terminal
// (the shell's stays blocking), and what the terminal cannot take yet waits
// here, in order, until it can. A picture frame is skipped while the one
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

  // Opens the terminal behind `fd` once more, non-blocking; where that fails
  // every write waits for the terminal as an ordinary write does.
  void open(int fd);
  void close();

  void write(const std::string& bytes);
  // Writes what the terminal takes now.
  void flush_some();
  // Waits up to `timeout_ms` for everything to be written.
  void drain(int timeout_ms);
  // Forgets what was not written yet (the terminal is being taken over anew).
  void discard();

  bool pending() const { return sent_ < buffer_.size(); }
  // The descriptor to poll for POLLOUT while pending, -1 if none.
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  bool own_fd_ = false;
  std::string buffer_;
  std::size_t sent_ = 0;
};

}  // namespace host
