// The progress bar of the render command.
#include "render/progress.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr int kBarWidth = 30;
// Redrawn when the percent changes, and for the clock at most this often.
constexpr auto kRedrawInterval = std::chrono::milliseconds(250);
// No estimate before this much of the work is done: too early to tell.
constexpr double kEstimateFrom = 0.005;

}  // namespace

// Fractions of a second are cut off and a negative time counts as 0. For 3723 s the hours are 1,
// the minutes 62 % 60 = 2 and the seconds 3, giving "1:02:03".
std::string clock_text(double seconds) {
  const long total = seconds < 0 ? 0 : static_cast<long>(seconds);
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  }
  return text;
}

std::string Progress::bar_text(int32_t frame, int32_t frames, double fraction, double elapsed_s) {
  if (fraction < 0) fraction = 0;
  if (fraction > 1) fraction = 1;
  const int percent = static_cast<int>(fraction * 100);
  const int filled = static_cast<int>(fraction * kBarWidth);
  std::string text;
  if (frames > 0)
    text = "frame " + std::to_string(frame) + "/" + std::to_string(frames) + " ";
  else
    text = "rendering ";
  // Built piece by piece: GCC 12 warns falsely (-Wrestrict) on a literal
  // joined to a temporary string.
  text += '[';
  text.append(static_cast<size_t>(filled), '#');
  text.append(static_cast<size_t>(kBarWidth - filled), '-');
  text += ']';
  char number[8];
  std::snprintf(number, sizeof number, " %3d%%", percent);
  text += number;
  text += "  " + clock_text(elapsed_s) + " elapsed  ";
  if (fraction >= kEstimateFrom && fraction < 1) {
    text += clock_text(elapsed_s * (1 - fraction) / fraction) + " left";
  } else if (fraction >= 1) {
    text += "0:00 left";
  } else {
    text += "-:-- left";
  }
  return text;
}

Progress::Progress(int64_t rows, int32_t frames)
    : Progress(rows, frames, ::isatty(STDERR_FILENO) == 1) {}

Progress::Progress(int64_t rows, int32_t frames, bool shown)
    : rows_(rows), frames_(frames), shown_(shown), start_(std::chrono::steady_clock::now()) {}

// Writes blanks over the last bar and returns to the first column, so the next message starts on
// an empty line. A length of 0 means that no bar was drawn.
Progress::~Progress() {
  if (shown_ && last_length_ > 0) {
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(last_length_), "");
    std::fflush(stderr);
  }
}

double Progress::elapsed_seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Progress::begin_frame(int32_t number) {
  const std::lock_guard<std::mutex> lock(mutex_);
  frame_ = number;
  draw(true);
}

void Progress::row_done() {
  const std::lock_guard<std::mutex> lock(mutex_);
  ++done_;
  draw(false);
}

void Progress::draw(bool force) {
  if (!shown_) return;
  // With no rows to make, the work counts as complete, which also avoids dividing by zero.
  const double fraction = rows_ > 0 ? static_cast<double>(done_) / static_cast<double>(rows_) : 1.0;
  const int percent = static_cast<int>(fraction * 100);
  const auto now = std::chrono::steady_clock::now();
  // last_percent_ starts at -1, which no percent equals, so the first call draws even when not
  // forced.
  if (!force && percent == last_percent_ && now - last_draw_ < kRedrawInterval) return;
  last_percent_ = percent;
  last_draw_ = now;
  const std::string text = bar_text(frame_, frames_, fraction, elapsed_seconds());
  // Padded to the length of the bar before, so no old characters stay.
  const int pad = last_length_ > text.size() ? static_cast<int>(last_length_ - text.size()) : 0;
  std::fprintf(stderr, "\r%s%*s", text.c_str(), pad, "");
  std::fflush(stderr);
  last_length_ = text.size();
}
