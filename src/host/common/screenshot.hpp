// PrintScreen in the window and the terminal: the screen as the recordings
// show it (every text character drawn, whatever the blink phase) written to
// torbanix-YYYYMMDD-HHMMSS.png in the current folder. The key is the host's:
// the program never sees it.
#pragma once

#include <ctime>
#include <string>

namespace pc {
class Machine;
}

namespace host {

// The file's name for local time `when`, with "-2", "-3", ... before ".png"
// for the second and later shot of the same second (`attempt` 1, 2, ...).
std::string screenshot_name(std::time_t when, int attempt);

// Writes the machine's current screen under the first free name of the
// moment; an existing file is never replaced. The name written, or "" with
// `*error` saying why not.
std::string save_screenshot(const pc::Machine& machine, std::string* error);

}  // namespace host
