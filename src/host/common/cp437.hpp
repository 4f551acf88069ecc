// Code page 437 to Unicode, for text dumps and the terminal.
#pragma once

#include <cstdint>
#include <string>

namespace host {

char32_t cp437_to_unicode(uint8_t code);  // 0 maps to U+0020
// Unicode to code page 437; -1 when the code page has no such character.
int unicode_to_cp437(char32_t c);
void append_utf8(std::string& out, char32_t c);

}  // namespace host
