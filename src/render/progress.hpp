// The render command's progress bar on standard error, drawn only when that
// is a terminal: the frame (in a sweep), the percent done, the time elapsed
// and an estimate of the time left, redrawn in place.
//
//   frame 3/24 [##########----------]  47%  0:12 elapsed  0:14 left
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

class Progress {
 public:
  // `rows`: every row still to be made, over all frames; `frames`: 0 for a
  // single picture.
  Progress(int64_t rows, int32_t frames);
  Progress(int64_t rows, int32_t frames, bool shown);  // shown or not, whatever stderr is
  ~Progress();                                         // clears the bar
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Both may come from the threads of frames made side by side.
  void begin_frame(int32_t number);  // 1-based
  void row_done();
  double elapsed_seconds() const;

  // The bar's text for a state; for testing the layout.
  static std::string bar_text(int32_t frame, int32_t frames, double fraction, double elapsed_s);

 private:
  void draw(bool force);

  std::mutex mutex_;
  int64_t rows_;
  int32_t frames_;
  bool shown_;
  int64_t done_ = 0;
  int32_t frame_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_{};
  int last_percent_ = -1;
  size_t last_length_ = 0;
};

// "0:07", "12:34", "1:02:03".
std::string clock_text(double seconds);
