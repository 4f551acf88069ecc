#include "host/web/web_keys.hpp"

#include <array>

#include "host/common/cp437.hpp"
#include "pc/keyboard.hpp"

namespace host {

namespace {

struct NamedKey {
  std::string_view name;
  uint8_t ascii;  // 0: an extended key, given by `scan`
  uint8_t scan;
};

constexpr std::array<NamedKey, 24> kNamedKeys{{
    {"Enter", 13, 0},
    {"Escape", 27, 0},
    {"Tab", 9, 0},
    {"Backspace", 8, 0},
    {"ArrowUp", 0, pc::scan::Up},
    {"ArrowDown", 0, pc::scan::Down},
    {"ArrowLeft", 0, pc::scan::Left},
    {"ArrowRight", 0, pc::scan::Right},
    {"Home", 0, pc::scan::Home},
    {"End", 0, pc::scan::End},
    {"PageUp", 0, pc::scan::PgUp},
    {"PageDown", 0, pc::scan::PgDn},
    {"Insert", 0, pc::scan::Ins},
    {"Delete", 0, pc::scan::Del},
    {"F1", 0, pc::scan::F1},
    {"F2", 0, pc::scan::F2},
    {"F3", 0, pc::scan::F3},
    {"F4", 0, pc::scan::F4},
    {"F5", 0, pc::scan::F5},
    {"F6", 0, pc::scan::F6},
    {"F7", 0, pc::scan::F7},
    {"F8", 0, pc::scan::F8},
    {"F9", 0, pc::scan::F9},
    {"F10", 0, pc::scan::F10},
}};

// The one code point that `s` is, in well-formed UTF-8; -1 otherwise (a
// named key such as "Shift", or more than one character).
long single_code_point(std::string_view s) {
  if (s.empty()) return -1;
  const auto c = static_cast<unsigned char>(s[0]);
  std::size_t length = 0;
  char32_t cp = 0;
  if (c < 0x80) {
    length = 1;
    cp = c;
  } else if ((c & 0xE0) == 0xC0) {
    length = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    length = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    length = 4;
    cp = c & 0x07;
  } else {
    return -1;
  }
  if (s.size() != length) return -1;
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(s[k]);
    if ((b & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (b & 0x3F);
  }
  // An overlong form, a surrogate or a value past Unicode is malformed.
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return -1;
  return static_cast<long>(cp);
}

}  // namespace

std::vector<uint8_t> dos_codes_for_dom_key(std::string_view key, bool ctrl, bool alt) {
  for (const NamedKey& named : kNamedKeys) {
    if (named.name != key) continue;
    if (named.ascii != 0) return {named.ascii};
    return {0, named.scan};
  }
  const long cp = single_code_point(key);
  if (cp < 0) return {};
  // Ctrl with a letter gives its control code, as the BIOS does.
  if (ctrl && !alt) {
    if (cp >= 'a' && cp <= 'z') return {static_cast<uint8_t>(cp - 'a' + 1)};
    if (cp >= 'A' && cp <= 'Z') return {static_cast<uint8_t>(cp - 'A' + 1)};
  }
  if (ctrl || alt) return {};
  if (cp >= 0x20 && cp < 0x7F) return {static_cast<uint8_t>(cp)};
  if (cp >= 0x80) {
    const int code = unicode_to_cp437(static_cast<char32_t>(cp));
    if (code >= 0x80) return {static_cast<uint8_t>(code)};
  }
  return {};
}

}  // namespace host
