#include "host/sdl_keys.hpp"

#include "host/cp437.hpp"

namespace host {

namespace {

// The next code point of `s` from `*i` on, advancing `*i`; -1 for a malformed
// sequence (its first byte is skipped).
long next_code_point(std::string_view s, std::size_t* i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(*i);
  int extra = 0;
  char32_t cp = 0;
  if (c < 0x80) {
    ++*i;
    return c;
  } else if ((c & 0xE0) == 0xC0) {
    cp = c & 0x1F;
    extra = 1;
  } else if ((c & 0xF0) == 0xE0) {
    cp = c & 0x0F;
    extra = 2;
  } else if ((c & 0xF8) == 0xF0) {
    cp = c & 0x07;
    extra = 3;
  } else {
    ++*i;
    return -1;
  }
  if (*i + extra >= s.size()) {
    ++*i;
    return -1;
  }
  for (int k = 1; k <= extra; ++k) {
    if ((byte(*i + k) & 0xC0) != 0x80) {
      ++*i;
      return -1;
    }
    cp = (cp << 6) | (byte(*i + k) & 0x3F);
  }
  // An overlong form (a character in more bytes than it needs) is malformed.
  constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[extra]) {
    ++*i;
    return -1;
  }
  *i += static_cast<std::size_t>(extra) + 1;
  return static_cast<long>(cp);
}

}  // namespace

std::vector<uint8_t> dos_codes_for_text(std::string_view utf8) {
  std::vector<uint8_t> codes;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const long cp = next_code_point(utf8, &i);
    if (cp >= 0x20 && cp < 0x7F) {
      codes.push_back(static_cast<uint8_t>(cp));
    } else if (cp >= 0x80) {
      const int code = unicode_to_cp437(static_cast<char32_t>(cp));
      if (code >= 0x80) codes.push_back(static_cast<uint8_t>(code));
    }
  }
  return codes;
}

}  // namespace host
