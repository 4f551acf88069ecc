// Text typed in the window as the DOS key codes the machine's keyboard
// queue holds. (The keys without text, such as Enter or the arrows, are
// turned into codes by the window host itself, from SDL's key events.)
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace host {

// Printable ASCII as itself; other characters as their code page 437 code
// where the upper half of the code page has them. Control characters, and
// characters that code page 437 lacks or shows only in its lower 32 places
// (those codes are Enter, Esc, Backspace ... on a keyboard), give nothing,
// and so do malformed UTF-8 bytes.
std::vector<uint8_t> dos_codes_for_text(std::string_view utf8);

}  // namespace host
