/*
 * Queues bytes for a non-blocking descriptor and sends as many at a time as it takes. New bytes
 * are appended to buffer_, and flush_some moves sent_ forward over what the system accepted, so
 * the unsent part runs from sent_ to the end and the order is kept. drain repeats this with poll
 * until nothing is left or the time runs out.
 */
#include "host/terminal/terminal_output.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace host {

TerminalOutput::~TerminalOutput() { close(); }

void TerminalOutput::open(int fd) {
  close();
  fd_ = fd;
}

void TerminalOutput::close() {
  fd_ = -1;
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
    // Erasing the sent front moves the whole rest down, so it waits until more than 1 MiB has gone
    // out.
    buffer_.erase(0, sent_);
    sent_ = 0;
  }
}

bool TerminalOutput::drain(int timeout_ms, int stall_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  auto stalled_at = Clock::now() + std::chrono::milliseconds(stall_ms);
  flush_some();
  while (pending()) {
    const auto now = Clock::now();
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::min(deadline, stalled_at) - now)
            .count();
    if (left <= 0) break;
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) break;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
      discard();
      break;
    }
    const std::size_t before = buffer_.size() - sent_;
    flush_some();
    // Progress of even one byte renews the stall limit, while the overall deadline stays fixed.
    if (buffer_.size() - sent_ < before)
      stalled_at = Clock::now() + std::chrono::milliseconds(stall_ms);
  }
  return !pending();
}

void TerminalOutput::discard() {
  buffer_.clear();
  sent_ = 0;
}

}  // namespace host
