// `torbanix explore [OPTION]...`: the view options of every command that
// draws a view (the corners, --center/--width, --from=FILE.png, --h, --p,
// --iterations, --scheme; cli/view_options.hpp), the window's --size, --host
// and --fullscreen, and --kernel, --threads.
#pragma once

#include <string>
#include <vector>

#include "explore/window_module.hpp"

namespace explore {

struct ExploreParse {
  bool ok = false;
  bool help = false;
  bool version = false;
  WindowSettings settings;
  std::string error;  // one line, naming the legal range
};

// The arguments after "explore"; the view checked as `render` checks it.
ExploreParse parse_explore_options(const std::vector<std::string>& args);

std::string explore_usage_text();
// The options as the man page lists them.
std::string explore_option_man_text();

// The whole command. Exit status 0 when the window is closed, 1 when no
// window can be opened, 2 for bad options or a size the desktop cannot give.
int explore_command(const std::vector<std::string>& args);

}  // namespace explore
