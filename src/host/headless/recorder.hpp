// Recordings of a headless run (--record=DIR): the screen each time the
// program reads a key, and a log of what the machine did, at virtual times.
//
//   DIR/NNNN.png   the screen as a person sees it (640x400 text, 640x480
//                  graphics), numbered from 0001
//   DIR/NNNN.txt   text screens also: 25 rows of characters as UTF-8, a blank
//                  line, 25 rows of attributes as two hex digits a cell
//   DIR/events.log one event a line: "<ms> mode <hex>", "<ms> tone <hz>",
//                  "<ms> silence", "<ms> key <code>", "<ms> screen <NNNN>",
//                  "<ms> exit <status>"
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/common/frame.hpp"

namespace pc {
class Machine;
class TextMode;
}  // namespace pc

namespace sys {
class Folder;
}

namespace host {

// The text screen as the .txt dump shows it.
std::string text_dump(const pc::TextMode& text);

// Writes an RGB frame as an 8-bit RGB PNG under a new name `name` in
// `folder` (nothing is replaced); false with `*error` on failure.
bool write_png(const sys::Folder& folder, const std::string& name, const Frame& frame,
               std::string* error);

class Recorder {
 public:
  // Creates DIR (and its parents) when needed and starts DIR/events.log.
  // Null with `*error` when that cannot be done, DIR is not empty or is a
  // link: nothing a recording did not make is removed, replaced or written
  // through. The folder is held for the run: every file goes into the folder
  // opened here, whatever is put under its name later.
  static std::unique_ptr<Recorder> open(const std::string& dir, std::string* error);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // One line of events.log at the machine's time: "<ms> <text>". A line that
  // cannot be written ends the run (pc::ProgramExit, status 1).
  void event(const pc::Machine& machine, const std::string& text);
  // The same without ending the run: false (and error() says why).
  bool try_event(const pc::Machine& machine, const std::string& text);
  // The next NNNN.png (and NNNN.txt in text mode), each written completely
  // before it gets its name, and its "screen" event. A file that cannot be
  // written ends the run (pc::ProgramExit, status 1).
  void screen(const pc::Machine& machine);

  int screens_written() const { return screens_; }
  const std::string& error() const { return error_; }
  const std::string& dir() const { return dir_; }

 private:
  Recorder(std::string dir, std::unique_ptr<sys::Folder> folder, int log);
  std::string dir_;
  std::unique_ptr<sys::Folder> folder_;
  int log_ = -1;
  std::string error_;
  int screens_ = 0;
};

}  // namespace host
