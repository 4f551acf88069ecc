// Keys pressed in the page as the DOS key codes the machine's keyboard queue
// holds, as the window host types them. A key arrives as the browser names it
// (KeyboardEvent.key: "Enter", "ArrowUp", "F1", or the character it types in
// the person's layout) with the state of Ctrl and Alt.
//
// No browser header here: the mapping is plain C++, tested natively.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace host {

// Enter 13, Escape 27, Tab 9, Backspace 8; keys without an ASCII code as 0
// and their scan code (F1-F10, the arrows, Home, End, PageUp, PageDown,
// Insert, Delete; the keypad's cursor block arrives under those names while
// Num Lock is off); Ctrl with a letter its control code; a printable
// character (UTF-8, one code point) as itself or its code page 437 code.
// Empty for any other key, for a character with Ctrl or Alt held (a
// shortcut, not typing; Alt Gr types and is not reported as `alt`), and for
// characters that code page 437 lacks or shows only in its lower 32 places.
std::vector<uint8_t> dos_codes_for_dom_key(std::string_view key, bool ctrl, bool alt);

}  // namespace host
