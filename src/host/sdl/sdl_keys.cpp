#include "host/sdl/sdl_keys.hpp"

#include <SDL.h>

#include "host/common/cp437.hpp"
#include "pc/keyboard.hpp"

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

// Keys without an ASCII code: their scan code.
bool extended_scan_code(SDL_Keycode sym, uint16_t mod, uint8_t* scan) {
  switch (sym) {
    case SDLK_UP: *scan = pc::scan::Up; return true;
    case SDLK_DOWN: *scan = pc::scan::Down; return true;
    case SDLK_LEFT: *scan = pc::scan::Left; return true;
    case SDLK_RIGHT: *scan = pc::scan::Right; return true;
    case SDLK_HOME: *scan = pc::scan::Home; return true;
    case SDLK_END: *scan = pc::scan::End; return true;
    case SDLK_PAGEUP: *scan = pc::scan::PgUp; return true;
    case SDLK_PAGEDOWN: *scan = pc::scan::PgDn; return true;
    case SDLK_INSERT: *scan = pc::scan::Ins; return true;
    case SDLK_DELETE: *scan = pc::scan::Del; return true;
    default: break;
  }
  if (sym >= SDLK_F1 && sym <= SDLK_F10) {
    *scan = static_cast<uint8_t>(pc::scan::F1 + (sym - SDLK_F1));
    return true;
  }
  // With Num Lock off the keypad is the cursor block, as on a PC.
  if ((mod & KMOD_NUM) == 0) {
    switch (sym) {
      case SDLK_KP_8: *scan = pc::scan::Up; return true;
      case SDLK_KP_2: *scan = pc::scan::Down; return true;
      case SDLK_KP_4: *scan = pc::scan::Left; return true;
      case SDLK_KP_6: *scan = pc::scan::Right; return true;
      case SDLK_KP_7: *scan = pc::scan::Home; return true;
      case SDLK_KP_1: *scan = pc::scan::End; return true;
      case SDLK_KP_9: *scan = pc::scan::PgUp; return true;
      case SDLK_KP_3: *scan = pc::scan::PgDn; return true;
      case SDLK_KP_0: *scan = pc::scan::Ins; return true;
      case SDLK_KP_PERIOD: *scan = pc::scan::Del; return true;
      default: break;
    }
  }
  return false;
}

}  // namespace

std::vector<uint8_t> dos_codes_for_key(int32_t sdl_keycode, uint16_t sdl_mod) {
  const SDL_Keycode sym = static_cast<SDL_Keycode>(sdl_keycode);
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return {13};
    case SDLK_ESCAPE: return {27};
    case SDLK_TAB: return {9};
    case SDLK_BACKSPACE: return {8};
    default: break;
  }
  uint8_t scan = 0;
  if (extended_scan_code(sym, sdl_mod, &scan)) return {0, scan};
  // Ctrl with a letter gives its control code, as the BIOS does; such keys
  // bring no text of their own.
  const bool alt = (sdl_mod & KMOD_ALT) != 0;
  const bool ctrl = (sdl_mod & KMOD_CTRL) != 0;
  if (ctrl && !alt && sym >= SDLK_a && sym <= SDLK_z) {
    return {static_cast<uint8_t>(sym - SDLK_a + 1)};
  }
  return {};
}

int32_t sdl_keycode_named(const char* name) {
  if (name == nullptr) return 0;
  // Before SDL's keyboard is set up the key map is empty; the keys that have
  // no character are then their scan code with SDL's mask, as in the map.
  SDL_Keycode key = SDL_GetKeyFromName(name);
  if (key == SDLK_UNKNOWN) {
    const SDL_Scancode sc = SDL_GetScancodeFromName(name);
    if (sc != SDL_SCANCODE_UNKNOWN) key = SDL_SCANCODE_TO_KEYCODE(sc);
  }
  return static_cast<int32_t>(key);
}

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
