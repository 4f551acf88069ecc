#include "host/common/screenshot.hpp"

#include <sys/stat.h>

#include "host/common/frame.hpp"
#include "sys/png_writer.hpp"

namespace host {

namespace {
constexpr int kMaxAttempts = 100;

bool name_taken(const std::string& name) {
  struct stat st {};
  return ::lstat(name.c_str(), &st) == 0;
}
}  // namespace

std::string screenshot_name(std::time_t when, int attempt) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string name = std::string("torbanix-") + stamp;
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return name + ".png";
}

std::string save_screenshot(const pc::Machine& machine, std::string* error) {
  const Frame frame = render_frame(machine, true);
  const std::time_t now = std::time(nullptr);
  for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
    const std::string name = screenshot_name(now, attempt);
    if (name_taken(name)) continue;
    // The recordings' writer: a new name only, a temporary published under
    // it when complete; nothing that appeared under the name since the look
    // above (a file, a link, a FIFO) is written through or replaced, and the
    // next name is tried instead.
    if (sys::write_png_file(name, static_cast<uint32_t>(frame.width),
                            static_cast<uint32_t>(frame.height), frame.rgb.data(),
                            sys::PngOptions{}, false, error))
      return name;
    if (!name_taken(name)) return "";
  }
  *error = "cannot save the screen: too many shots this second";
  return "";
}

}  // namespace host
