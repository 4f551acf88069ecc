#include "host/common/screenshot.hpp"

#include <sys/stat.h>

#include <cstdio>

#include "host/common/frame.hpp"
#include "pc/machine.hpp"

namespace host {

namespace {
constexpr int kMaxAttempts = 100;
// The suggested size: four times the screen's, a poster from a 640x480 look.
constexpr int kLargerFactor = 4;

bool name_taken(const std::string& name) {
  struct stat st {};
  return ::lstat(name.c_str(), &st) == 0;
}

// A word for a shell: as it is when it holds only characters no shell
// treats specially, else in single quotes.
std::string shell_word(const std::string& word) {
  bool plain = !word.empty();
  for (char c : word) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.' || c == '/' || c == '=' || c == ',' ||
                      c == '+' || c == ':';
    plain = plain && safe;
  }
  if (plain) return word;
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string larger_size(const std::string& size) {
  int w = 0, h = 0;
  if (std::sscanf(size.c_str(), "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) return size;
  return std::to_string(w * kLargerFactor) + "x" + std::to_string(h * kLargerFactor);
}

std::string larger_size_of(const sys::PngText& texts) {
  for (const auto& [key, value] : texts) {
    if (key == "size") return larger_size(value);
  }
  return "";
}

sys::PngText finished_picture_texts(const pc::Machine& machine, const DescribePicture& describe) {
  if (!describe || !machine.shows_finished_picture()) return {};
  return describe();
}

}  // namespace

std::string screenshot_name(std::time_t when, int attempt) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string name = std::string("torbanix-") + stamp;
  if (attempt > 1) {
    // Built piece by piece: GCC 12 warns falsely (-Wrestrict) on a literal
    // joined to a temporary string.
    name += '-';
    name += std::to_string(attempt);
  }
  return name + ".png";
}

std::string save_screenshot(const pc::Machine& machine, const sys::PngText& texts,
                            std::string* error) {
  const Frame frame = render_frame(machine, true);
  sys::PngOptions options;
  options.text = texts;
  const std::time_t now = std::time(nullptr);
  for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
    const std::string name = screenshot_name(now, attempt);
    if (name_taken(name)) continue;
    // The recordings' writer: a new name only, a temporary published under
    // it when complete; nothing that appeared under the name since the look
    // above (a file, a link, a FIFO) is written through or replaced, and the
    // next name is tried instead.
    if (sys::write_png_file(name, static_cast<uint32_t>(frame.width),
                            static_cast<uint32_t>(frame.height), frame.rgb.data(), options, false,
                            error))
      return name;
    if (!name_taken(name)) return "";
  }
  *error = "cannot save the screen: too many shots this second";
  return "";
}

std::string render_command_for(const sys::PngText& texts, const std::string& output) {
  std::string command = "torbanix render";
  for (const auto& [key, value] : texts) {
    if (key == "Software" || key == "kernel") continue;
    // Built piece by piece: GCC 12 warns falsely (-Wrestrict) on a literal
    // joined to a temporary string.
    std::string option = "--";
    option += key;
    option += '=';
    option += key == "size" ? larger_size(value) : value;
    command += ' ';
    command += shell_word(option);
  }
  return command + " " + shell_word("--output=" + output);
}

ScreenshotReport take_screenshot(const pc::Machine& machine, const DescribePicture& describe) {
  const sys::PngText texts = finished_picture_texts(machine, describe);
  ScreenshotReport report;
  std::string error;
  report.name = save_screenshot(machine, texts, &error);
  if (report.name.empty()) {
    report.message = error;
    return report;
  }
  report.message = "the screen is saved as " + report.name;
  if (!texts.empty()) {
    const std::string stem = report.name.substr(0, report.name.size() - 4);
    report.message += "; to render it larger: torbanix render " +
                      shell_word("--from=" + report.name) + " --size=" + larger_size_of(texts) +
                      " " + shell_word("--output=" + stem + "-large.png");
  }
  return report;
}

std::string snapshot_message(const pc::Machine& machine, const DescribePicture& describe,
                             const std::string& name) {
  const sys::PngText texts = finished_picture_texts(machine, describe);
  if (texts.empty()) return "";
  const std::string stem = name.size() > 4 ? name.substr(0, name.size() - 4) : name;
  return name + " is saved; to render it larger: " + render_command_for(texts, stem + "-large.png");
}

}  // namespace host
