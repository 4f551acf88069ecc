// The host options of `torbanix`: the machine's configuration, not the
// program's (the program itself takes no arguments).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/common/screenshot.hpp"

namespace pc {
class Host;
}

namespace host {

enum class HostKind { Auto, Sdl, Terminal, Headless };
enum class TerminalGraphics { Auto, Kitty, Sixel, Blocks };
enum class TerminalColors { Auto, Ansi16, Palette256, TrueColor };

struct HostOptions {
  HostKind host = HostKind::Auto;
  std::string adapter = "default";
  bool list_adapters = false;             // --adapter=list
  std::vector<std::string> faults;        // --fault=NAME, repeatable
  std::optional<std::string> keys;        // --keys=SCRIPT
  std::optional<std::string> keys_file;   // --keys-file=FILE
  std::optional<std::string> record_dir;  // --record=DIR
  int scale = 0;                          // --scale=N (0: choose from the desktop)
  bool fullscreen = false;                // --fullscreen
  bool integer_scale = false;             // --integer-scale
  int threads = 0;                        // --threads=N (0: one per core)
  TerminalGraphics terminal_graphics = TerminalGraphics::Auto;  // --terminal-graphics=
  TerminalColors colors = TerminalColors::Auto;                 // --colors=
  std::string kernel;  // --kernel=NAME, a kernel this build has ("": its default)
  bool sound = true;   // --no-sound turns the speaker off
  // --speed=...: pixel iterations a second (0: as fast as possible; none
  // given: the host's own default).
  std::optional<double> speed;
  // The window's icon, set by main: window_icon_size squared RGB pixels,
  // rows from the top (none when 0).
  int window_icon_size = 0;
  std::vector<uint8_t> window_icon;
  // The finished picture's parameters for screenshots, set by main.
  DescribePicture describe_picture;
  std::optional<std::string> config_file;  // --config=FILE
  bool no_config = false;                  // --no-config
  bool pictures_folder = false;            // --pictures-folder: files go to the user's folder
  bool help = false;                       // -h, --help
  bool version = false;                    // --version
};

struct ParseResult {
  bool ok = false;
  HostOptions options;
  std::string error;            // what was wrong, one line
  bool in_config_file = false;  // the error names the configuration file and its line
};

ParseResult parse_host_options(const std::vector<std::string>& args);

// The options of the configuration file (config_file.hpp: --config=FILE, or
// the default file when there is one), then those of the command line, which
// win; --no-config reads no file. A mistake in the file is one line naming
// the file and the line.
ParseResult parse_host_options_and_config(const std::vector<std::string>& args,
                                          const char* xdg_config_home, const char* home);
std::string usage_text();
// The options for the man page (roff), from the same table as usage_text.
std::string option_man_text();

}  // namespace host
