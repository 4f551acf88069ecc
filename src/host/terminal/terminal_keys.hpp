// Turning the bytes a terminal sends for keys into the machine's key codes:
// ASCII codes for keys that have one, 0 and a scan code for the others
// (arrows, F1-F10, Home, End, PgUp, PgDn, Ins, Del), in both the CSI and SS3
// forms of xterm-like terminals and the linux console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct TerminalKey {
  enum class Kind {
    Ascii,        // push(code)
    Extended,     // push_extended(code): a scan code
    Quit,         // Ctrl+C: the user asks to end the run
    Suspend,      // Ctrl+Z: the user asks to stop the run for a while (fg resumes)
    PrintScreen,  // PrintScreen or F12: the host saves the screen; not a key for the program
  };
  Kind kind = Kind::Ascii;
  uint8_t code = 0;

  friend bool operator==(const TerminalKey&, const TerminalKey&) = default;
};

class TerminalKeyDecoder {
 public:
  // Decodes `size` bytes; every complete key goes to `out`. The bytes of an
  // unfinished escape sequence or UTF-8 character are held back.
  void feed(const uint8_t* data, std::size_t size, std::vector<TerminalKey>& out);
  void feed(const std::string& bytes, std::vector<TerminalKey>& out) {
    feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
  }

  // Bytes are held back, waiting for the rest of a sequence.
  bool pending() const { return !held_.empty(); }

  // No more bytes came within the timeout: a held-back Esc was a lone Esc
  // key (and what followed it ordinary keys); an unfinished UTF-8 character
  // is dropped.
  void flush(std::vector<TerminalKey>& out);

 private:
  // Decodes from the start of held_ as far as possible; with `final_pass` an
  // unfinished sequence is resolved instead of waiting.
  void drain(std::vector<TerminalKey>& out, bool final_pass);

  std::string held_;
  bool skipping_ = false;  // inside an over-long sequence, dropped to its end
};

// The wait for the rest of an escape sequence after a lone Esc byte.
inline constexpr int kEscapeTimeoutMs = 50;

}  // namespace host
