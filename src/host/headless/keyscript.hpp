// Key scripts for the headless host: the keys a run will press, and when.
//
//   printable characters   themselves (also non-ASCII ones the code page has)
//   <Enter> <Esc> <Tab> <Bksp> <lt>          13 27 9 8 and a literal '<'
//   <F1>..<F10> <Up> <Down> <Left> <Right> <Home> <End> <PgUp> <PgDn>
//   <Ins> <Del>                              0 and the scan code, together
//   <code:N>                                 one raw byte, 0-255
//   <wait:MS> before a key                   MS virtual ms after the key before
//                                            it was read (the start, for the first)
//   <poll:N> before a key                    after N calls of key_waiting()
//                                            since then (at once, should the
//                                            program wait for it instead)
// Keys are pressed one at a time: a key is pressed once the program has read
// the key before it (all its codes). Line breaks are ignored, so a script
// file may be split over lines. A malformed script is refused as a whole,
// with the 1-based character position of the fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct ScriptKey {
  enum class Trigger { AfterRead, Wait, Poll };
  std::vector<uint8_t> codes;  // one code, or 0 and a scan code
  Trigger trigger = Trigger::AfterRead;
  uint32_t wait_ms = 0;      // Trigger::Wait
  uint32_t polls = 0;        // Trigger::Poll
  std::size_t position = 0;  // 1-based character position in the script
};

struct KeyScript {
  bool ok = false;
  std::vector<ScriptKey> keys;
  std::string error;  // "key script: position 3: unknown key <Bogus>"
};

// The waits of one script add up to at most this (about 31 years of virtual
// time), so the virtual clock cannot overflow within any script accepted.
inline constexpr uint64_t kMaxScriptWaitMs = 1'000'000'000'000;

KeyScript parse_key_script(std::string_view script);

}  // namespace host
