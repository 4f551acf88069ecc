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
#include <cstdio>
#include <memory>
#include <string>

#include "host/common/frame.hpp"

namespace pc {
class Machine;
class TextMode;
}  // namespace pc

namespace host {

// The text screen as the .txt dump shows it.
std::string text_dump(const pc::TextMode& text);

// Writes an RGB frame as an 8-bit RGB PNG; false with `*error` on failure.
bool write_png(const std::string& path, const Frame& frame, std::string* error);

class Recorder {
 public:
  // Creates DIR (and its parents) when needed, removes the screens of an
  // earlier recording there, and starts DIR/events.log afresh.
  // Null with `*error` when that cannot be done.
  static std::unique_ptr<Recorder> open(const std::string& dir, std::string* error);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // One line of events.log at the machine's time: "<ms> <text>".
  void event(const pc::Machine& machine, const std::string& text);
  // The next NNNN.png (and NNNN.txt in text mode), and its "screen" event.
  // A file that cannot be written ends the run (pc::ProgramExit, status 2).
  void screen(const pc::Machine& machine);

  int screens_written() const { return screens_; }
  const std::string& dir() const { return dir_; }

 private:
  Recorder(std::string dir, std::FILE* log);
  std::string dir_;
  std::FILE* log_ = nullptr;
  int screens_ = 0;
};

}  // namespace host
