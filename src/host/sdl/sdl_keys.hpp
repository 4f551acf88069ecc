// Keys typed in the window as the DOS key codes the machine's keyboard queue
// holds: text (so the person's keyboard layout is respected), and the keys
// that bring no text of their own, such as Enter or the arrows.
//
// This header does not include SDL: key symbols and modifier states are
// SDL's values, passed as plain integers.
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

// The codes of a key press (SDL key symbol `sdl_keycode`, modifier state
// `sdl_mod`) that do not come as text: Enter 13, Esc 27, Tab 9, Backspace 8,
// Ctrl with a letter its control code, and keys without an ASCII code as 0
// and the scan code (F1-F10, the arrows, Home, End, PgUp, PgDn, Ins, Del,
// and the keypad's cursor block while Num Lock is off). Empty for any other
// key, whose character, if any, arrives as text.
std::vector<uint8_t> dos_codes_for_key(int32_t sdl_keycode, uint16_t sdl_mod);

// SDL's key symbol of the key SDL calls `name` ("F1", "Keypad 8", "Home");
// 0 when there is no such key. Needs no initialised SDL.
int32_t sdl_keycode_named(const char* name);

}  // namespace host
