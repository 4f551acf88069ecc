#include "host/common/screenshot.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/common/frame.hpp"
#include "host/headless/recorder.hpp"

namespace host {

namespace {
constexpr int kMaxAttempts = 100;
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
  // Written under a hidden name of its own, then linked to the first free
  // name (link never replaces a file), so a shot is never seen half written.
  const std::string hidden = "." + screenshot_name(now, 1) + ".tmp" + std::to_string(::getpid());
  if (!write_png(hidden, frame, error)) {
    ::unlink(hidden.c_str());
    return "";
  }
  for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
    const std::string name = screenshot_name(now, attempt);
    if (::link(hidden.c_str(), name.c_str()) == 0) {
      ::unlink(hidden.c_str());
      return name;
    }
    if (errno != EEXIST) {
      *error = "cannot save the screen as " + name + ": " + std::strerror(errno);
      ::unlink(hidden.c_str());
      return "";
    }
  }
  ::unlink(hidden.c_str());
  *error = "cannot save the screen: too many shots this second";
  return "";
}

}  // namespace host
