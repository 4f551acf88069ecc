// The configuration file of `torbanix`: host options as on the command line,
// one a line ("--speed=486", "--scale 2"), blank lines and lines starting
// with '#' ignored. $XDG_CONFIG_HOME/torbanix/torbanix.conf, or
// ~/.config/torbanix/torbanix.conf; the command line wins over it.
//
// And the folder for the files a run from the desktop writes (snapshots,
// screenshots): $XDG_PICTURES_DIR/TORBANIX, else the home folder.
#pragma once

#include <string>
#include <vector>

namespace host {

// Where the file is looked for: `xdg_config_home` when set and absolute,
// else `home`/.config ("" when neither is known).
std::string default_config_path(const char* xdg_config_home, const char* home);

// One option of the file and the line it stands on.
struct ConfigArgument {
  int line = 0;
  std::vector<std::string> words;  // the option and, after a blank, its value
};

// Reads the file's options. False with `*error` (naming the file) when it
// cannot be read; a missing file is no error unless `must_exist`.
bool read_config_file(const std::string& path, bool must_exist, std::vector<ConfigArgument>* out,
                      std::string* error);

// The pictures folder of the user-dirs configuration: $XDG_PICTURES_DIR when
// set, else its line in `config_home`/user-dirs.dirs ("$HOME/Pictures", say);
// "" when neither names one.
std::string pictures_folder(const char* xdg_pictures_dir, const std::string& config_home,
                            const char* home);

// The folder a desktop launch writes into: `pictures`/TORBANIX (made when
// missing) when `pictures` is an existing folder, else `home`. "" with
// `*error` when neither can be used.
std::string desktop_output_folder(const std::string& pictures, const char* home,
                                  std::string* error);

}  // namespace host
