// Text from outside the program (a file's text chunk, a key script, an
// option's value) as it is shown in a message: a hostile file must not
// reach the terminal with escape sequences of its own, nor turn a message
// into a megabyte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sys {

// How much of a value a message shows.
inline constexpr std::size_t kShownTextLimit = 64;

// `text` with every control character (C0, DEL, C1), every byte that is no
// part of valid UTF-8 and the backslash written as escapes (\n, \t, \\,
// \xHH); longer than `limit` bytes, it is cut there with a note of its full
// length ("... (1048576 bytes in all)").
std::string shown_text(std::string_view text, std::size_t limit = kShownTextLimit);

// shown_text between double quotes, as a message quotes a value: `not "x"`.
// A file's name is shown whole (a limit of kShownPathLimit).
inline constexpr std::size_t kShownPathLimit = 4096;
std::string quoted_text(std::string_view text, std::size_t limit = kShownTextLimit);

}  // namespace sys
