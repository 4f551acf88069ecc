/*
 * Queues bytes for a terminal and writes them as far as its descriptor takes them. write() appends
 * to buffer_ and tries at once; the rest goes out through later flush_some() calls or through
 * drain(), which polls until a deadline. Before open(), write() drops its bytes, since fd_ is -1.
 */
#include "host/terminal/terminal_output.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace host {

TerminalOutput::~TerminalOutput() { close(); }

void TerminalOutput::open(int fd) {
  close();
  const char* name = ::ttyname(fd);
  // O_NONBLOCK belongs to the open file description, so opening the terminal by name leaves the
  // caller's descriptor as it was; a dup would share the flag.
  const int own = name ? ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
  if (own >= 0) {
    fd_ = own;
    own_fd_ = true;
  } else {
    fd_ = fd;
    own_fd_ = false;
  }
}

void TerminalOutput::close() {
  if (own_fd_ && fd_ >= 0) ::close(fd_);
  fd_ = -1;
  own_fd_ = false;
  buffer_.clear();
  sent_ = 0;
}

void TerminalOutput::write(const std::string& bytes) {
  if (fd_ < 0 || bytes.empty()) return;
  buffer_ += bytes;
  flush_some();
}

void TerminalOutput::flush_some() {
  while (sent_ < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + sent_, buffer_.size() - sent_);
    if (n > 0) {
      sent_ += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    discard();  // the terminal is gone
    return;
  }
  if (sent_ == buffer_.size()) {
    buffer_.clear();
    sent_ = 0;
  } else if (sent_ > (1u << 20)) {
    // Erasing moves the unsent rest to the front, so it waits until over 1 MiB has gone out
    // instead of happening at every partial write.
    buffer_.erase(0, sent_);
    sent_ = 0;
  }
}

void TerminalOutput::drain(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  flush_some();
  while (pending()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) break;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
      discard();
      break;
    }
    flush_some();
  }
}

void TerminalOutput::discard() {
  buffer_.clear();
  sent_ = 0;
}

}  // namespace host
