/*
 * Flattens the reason to one line and prints it; a plain static flag, without a lock, drops later
 * calls.
 */
#include "host/common/sound_notice.hpp"

#include <algorithm>
#include <cstdio>

namespace host {

void say_no_sound(std::string why) {
  static bool said = false;  // the program's thread only
  if (said) return;
  said = true;
  std::replace(why.begin(), why.end(), '\n', ' ');
  std::fprintf(stderr, "torbanix: %s; running silently\n", why.c_str());
}

}  // namespace host
