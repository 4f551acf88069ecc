// A line for standard error should the process be ended by a signal while
// it is alive: a sweep stopped by Ctrl+C says how to make the frames it did
// not get to. The line is made beforehand; the signal only writes it.
#pragma once

#include <string>
#include <vector>

class InterruptNotice {
 public:
  explicit InterruptNotice(const std::string& line);  // one notice at a time
  ~InterruptNotice();
  InterruptNotice(const InterruptNotice&) = delete;
  InterruptNotice& operator=(const InterruptNotice&) = delete;

 private:
  int handle_ = -1;
};

// The command line as a shell takes it back: each argument that holds
// anything but letters, digits and _ - + = : , . / @ % in single quotes.
std::string shell_words(const std::vector<std::string>& words);
