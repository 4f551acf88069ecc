// Saving the explorer's picture.
#include "explore/saving.hpp"

#include <sys/stat.h>

#include "host/common/screenshot.hpp"
#include "render/png_parameters.hpp"
#include "render/render_command.hpp"
#include "sys/png_writer.hpp"

namespace explore {

namespace {

// Saves a picture under a name made from the time and an attempt number, trying attempts 1 to 100
// until a write succeeds. The parameter texts are built once, before the loop, since they do not
// depend on the name.
constexpr int kMaxAttempts = 100;

bool name_taken(const std::string& name) {
  struct stat st {};
  // lstat does not follow links, so even a link to nothing counts as a taken name.
  return ::lstat(name.c_str(), &st) == 0;
}

}  // namespace

std::string saved_name(std::time_t when, int attempt) {
  // The screenshots' name, "torbanix-STAMP.png", with the explorer's word.
  const std::string shot = host::screenshot_name(when, attempt);
  return "torbanix-explore-" + shot.substr(std::string("torbanix-").size());
}

std::string save_picture(const std::vector<uint8_t>& rgb, const FractalParams& params,
                         int32_t width, int32_t height, int16_t scheme, std::time_t when,
                         std::string* error) {
  RenderOptions options;
  options.params = params;
  options.width = width;
  options.height = height;
  options.scheme = scheme;
  sys::PngOptions png;
  png.text = parameter_texts(options);
  for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
    const std::string name = saved_name(when, attempt);
    if (name_taken(name)) continue;
    // Published only when complete, and never over a file that appeared
    // meanwhile.
    if (sys::write_png_file(name, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                            rgb.data(), png, false, error))
      return name;
    // If the name is still free, the write failed for another reason and a new name would not
    // help. If it is taken by now, the next attempt follows.
    if (!name_taken(name)) return "";
  }
  *error = "cannot save the picture: too many saves this second";
  return "";
}

}  // namespace explore
