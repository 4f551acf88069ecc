// PrintScreen (or F12, which desktops leave alone) in the window and the
// terminal: the screen as the recordings show it (every text character
// drawn, whatever the blink phase) written to torbanix-YYYYMMDD-HHMMSS.png in
// the current folder. The keys are the host's: the program never sees them.
//
// When the screen shows a finished picture the file carries the picture's
// parameters in the text chunks `render` writes, so `render --from=FILE`
// makes it again at any size; the host says so with the command to run.
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "sys/png_writer.hpp"

namespace pc {
class Machine;
}

namespace host {

// The parameters of the picture the program last finished, as render's PNG
// text chunks (keyword, text). Given to the hosts by main, which knows the
// program; asked only while Machine::shows_finished_picture().
using DescribePicture = std::function<sys::PngText()>;

// The file's name for local time `when`, with "-2", "-3", ... before ".png"
// for the second and later shot of the same second (`attempt` 1, 2, ...).
std::string screenshot_name(std::time_t when, int attempt);

// Writes the machine's current screen under the first free name of the
// moment, with `texts` as its text chunks; an existing file is never
// replaced. The name written, or "" with `*error` saying why not.
std::string save_screenshot(const pc::Machine& machine, const sys::PngText& texts,
                            std::string* error);

// The command that renders the picture of `texts` four times as wide and
// high into `output`: render's options from the chunks (every one but the
// program's name and the kernel, which draws the same either way).
std::string render_command_for(const sys::PngText& texts, const std::string& output);

// What a save key did, for the person at the screen.
struct ScreenshotReport {
  std::string name;     // the file written ("" when none)
  std::string message;  // one line for standard error, without "torbanix: "
};

// The save key: the screen into a file, described when it shows a finished
// picture. The message names the file (or says why none was written) and,
// for a picture, the command that renders it large.
ScreenshotReport take_screenshot(const pc::Machine& machine, const DescribePicture& describe);

// A snapshot `name` the program just wrote: the command that renders its
// picture large, or "" when the screen shows no finished picture.
std::string snapshot_message(const pc::Machine& machine, const DescribePicture& describe,
                             const std::string& name);

}  // namespace host
