// The notice is kept in a fixed buffer that the cleanup (which may run in a
// signal handler) writes with write(2): nothing is allocated or locked then.
#include "render/interrupt_notice.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "sys/exit_registry.hpp"

namespace {

char notice_text[8192];
std::atomic<size_t> notice_length{0};

void write_notice() {
  const size_t length = notice_length.load();
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(STDERR_FILENO, notice_text + done, length - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

bool plain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("_-+=:,./@%", c) != nullptr;
}

}  // namespace

InterruptNotice::InterruptNotice(const std::string& line) {
  // The bar of a terminal is cleared first, so the line stands alone.
  std::string text = (::isatty(STDERR_FILENO) ? "\r\033[K" : "") + line + "\n";
  if (text.size() > sizeof notice_text) text = text.substr(0, sizeof notice_text - 4) + "...\n";
  std::copy(text.begin(), text.end(), notice_text);
  notice_length.store(text.size());
  handle_ = sys::add_cleanup(write_notice);
}

InterruptNotice::~InterruptNotice() {
  sys::remove_cleanup(handle_);
  notice_length.store(0);
}

std::string shell_words(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    if (!word.empty() && std::all_of(word.begin(), word.end(), plain)) {
      line += word;
      continue;
    }
    line += '\'';
    for (const char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  }
  return line;
}
