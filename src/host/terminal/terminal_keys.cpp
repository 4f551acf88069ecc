#include "host/terminal/terminal_keys.hpp"

#include <optional>

#include "host/common/cp437.hpp"
#include "pc/keyboard.hpp"

namespace host {
namespace {

constexpr uint8_t kEsc = 0x1B;
// A sequence longer than this is noise, not a key; it is dropped.
constexpr std::size_t kMaxSequence = 32;
// An answer string longer than this is dropped without waiting for its end.
constexpr std::size_t kMaxString = 4096;

TerminalKey ascii(uint8_t code) { return {TerminalKey::Kind::Ascii, code}; }
TerminalKey extended(uint8_t scan) { return {TerminalKey::Kind::Extended, scan}; }

// The key of an escape sequence, or none for one we do not use (mouse,
// focus, modified keys without a PC equivalent, ...).
struct Parsed {
  enum class Status { Incomplete, Complete, TooLong, NotSequence };
  Parsed(Status s, std::size_t n = 0, std::optional<TerminalKey> k = std::nullopt)
      : status(s), length(n), key(k) {}
  Status status;
  std::size_t length;
  std::optional<TerminalKey> key;
};

// Keys shared by the CSI and SS3 forms: arrows, Home/End, F1-F4.
std::optional<TerminalKey> letter_key(char final) {
  switch (final) {
    case 'A': return extended(pc::scan::Up);
    case 'B': return extended(pc::scan::Down);
    case 'C': return extended(pc::scan::Right);
    case 'D': return extended(pc::scan::Left);
    case 'H': return extended(pc::scan::Home);
    case 'F': return extended(pc::scan::End);
    case 'P': return extended(pc::scan::F1);
    case 'Q': return extended(pc::scan::F2);
    case 'R': return extended(pc::scan::F3);
    case 'S': return extended(pc::scan::F4);
    default: return std::nullopt;
  }
}

// "ESC [ n ~" (and the rxvt variants ending in '^', '$', '@' for modified keys).
std::optional<TerminalKey> tilde_key(int n) {
  switch (n) {
    case 1:
    case 7: return extended(pc::scan::Home);
    case 2: return extended(pc::scan::Ins);
    case 3: return extended(pc::scan::Del);
    case 4:
    case 8: return extended(pc::scan::End);
    case 5: return extended(pc::scan::PgUp);
    case 6: return extended(pc::scan::PgDn);
    case 11: return extended(pc::scan::F1);
    case 12: return extended(pc::scan::F2);
    case 13: return extended(pc::scan::F3);
    case 14: return extended(pc::scan::F4);
    case 15: return extended(pc::scan::F5);
    case 17: return extended(pc::scan::F6);
    case 18: return extended(pc::scan::F7);
    case 19: return extended(pc::scan::F8);
    case 20: return extended(pc::scan::F9);
    case 21: return extended(pc::scan::F10);
    // F12 saves the screen, as in the window: no key of the program.
    case 24: return TerminalKey{TerminalKey::Kind::PrintScreen, 0};
    default: return std::nullopt;
  }
}

std::optional<TerminalKey> csi_key(const std::string& params, char final) {
  // Private sequences (SGR mouse reports and the like) start with < = > ?.
  if (!params.empty() && params[0] >= '<' && params[0] <= '?') return std::nullopt;
  // The keyboard protocol of kitty-like terminals: "ESC [ 57361 u" (with
  // ";modifiers" perhaps) is PrintScreen.
  if (final == 'u' && params.compare(0, 5, "57361") == 0 &&
      (params.size() == 5 || params[5] == ';'))
    return TerminalKey{TerminalKey::Kind::PrintScreen, 0};
  if (final == '~' || final == '^' || final == '$' || final == '@') {
    int n = 0;
    std::size_t k = 0;
    for (; k < params.size() && params[k] >= '0' && params[k] <= '9'; ++k) {
      n = n * 10 + (params[k] - '0');
      if (n > 1000) return std::nullopt;
    }
    if (k == 0 || (k < params.size() && params[k] != ';')) return std::nullopt;
    return tilde_key(n);
  }
  return letter_key(final);
}

bool is_final(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

Parsed parse_escape(const std::string& s, std::size_t i) {
  using S = Parsed::Status;
  const std::size_t n = s.size();
  if (i + 1 >= n) return {S::Incomplete};
  const uint8_t intro = static_cast<uint8_t>(s[i + 1]);
  if (intro == '[') {
    // The linux console's F1-F5: ESC [ [ A..E.
    if (i + 2 < n && s[i + 2] == '[') {
      if (i + 3 >= n) return {S::Incomplete};
      const char f = s[i + 3];
      if (f >= 'A' && f <= 'E')
        return {S::Complete, 4, extended(static_cast<uint8_t>(pc::scan::F1 + (f - 'A')))};
      return {S::Complete, 4, std::nullopt};
    }
    std::size_t j = i + 2;
    while (j < n && static_cast<uint8_t>(s[j]) >= 0x20 && static_cast<uint8_t>(s[j]) <= 0x3F) {
      if (j - i >= kMaxSequence) return {S::TooLong, j - i};
      ++j;
    }
    if (j >= n) return {S::Incomplete};
    const uint8_t f = static_cast<uint8_t>(s[j]);
    // A byte that cannot be part of the sequence ends it unfinished; the
    // sequence is dropped and that byte decoded on its own.
    if (!is_final(f)) return {S::Complete, j - i, std::nullopt};
    return {S::Complete, j - i + 1, csi_key(s.substr(i + 2, j - i - 2), static_cast<char>(f))};
  }
  if (intro == '_' || intro == 'P' || intro == ']' || intro == '^' || intro == 'X') {
    // A string (an answer to a query that came late: graphics, colours):
    // dropped up to its end, ST or BEL.
    for (std::size_t j = i + 2; j < n; ++j) {
      if (s[j] == '\a') return {S::Complete, j - i + 1, std::nullopt};
      if (s[j] == '\x1b' && j + 1 < n && s[j + 1] == '\\')
        return {S::Complete, j - i + 2, std::nullopt};
    }
    if (n - i > kMaxString) return {S::Complete, n - i, std::nullopt};
    return {S::Incomplete};
  }
  if (intro == 'O') {
    std::size_t j = i + 2;
    // Some terminals put a modifier between O and the final byte.
    while (j < n && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) {
      if (j - i >= kMaxSequence) return {S::TooLong, j - i};
      ++j;
    }
    if (j >= n) return {S::Incomplete};
    const uint8_t f = static_cast<uint8_t>(s[j]);
    if (!is_final(f)) return {S::Complete, j - i, std::nullopt};
    if (f == 'M') return {S::Complete, j - i + 1, ascii(13)};  // keypad Enter
    return {S::Complete, j - i + 1, letter_key(static_cast<char>(f))};
  }
  return {S::NotSequence};
}

// Bytes 0-127 outside escape sequences.
std::optional<TerminalKey> plain_key(uint8_t b) {
  switch (b) {
    case 0: return std::nullopt;  // a lone 0 would read as half of a scan-code pair
    case 3: return TerminalKey{TerminalKey::Kind::Quit, 3};
    case 26: return TerminalKey{TerminalKey::Kind::Suspend, 26};
    case 10:
    case 13: return ascii(13);
    case 8:
    case 127: return ascii(8);
    default: return ascii(b);
  }
}

// Length of the UTF-8 character that starts with `lead`, 0 if it cannot start one.
std::size_t utf8_length(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

void TerminalKeyDecoder::feed(const uint8_t* data, std::size_t size,
                              std::vector<TerminalKey>& out) {
  held_.append(reinterpret_cast<const char*>(data), size);
  drain(out, false);
}

void TerminalKeyDecoder::flush(std::vector<TerminalKey>& out) { drain(out, true); }

void TerminalKeyDecoder::drain(std::vector<TerminalKey>& out, bool final_pass) {
  std::size_t i = 0;
  const std::size_t n = held_.size();
  while (i < n) {
    const uint8_t b = static_cast<uint8_t>(held_[i]);
    if (skipping_) {
      // The rest of an over-long sequence, up to its final byte.
      if (b >= 0x20 && b <= 0x3F) {
        ++i;
        continue;
      }
      skipping_ = false;
      if (is_final(b)) {
        ++i;
        continue;
      }
    }
    if (b == kEsc) {
      const Parsed p = parse_escape(held_, i);
      if (p.status == Parsed::Status::Incomplete && !final_pass) break;
      if (p.status == Parsed::Status::TooLong) {
        skipping_ = true;
        i += p.length;
      } else if (p.status == Parsed::Status::Complete) {
        if (p.key) out.push_back(*p.key);
        i += p.length;
      } else {
        // Esc followed by an ordinary key, or by nothing before the timeout.
        out.push_back(ascii(kEsc));
        ++i;
      }
      continue;
    }
    if (b < 0x80) {
      if (auto key = plain_key(b)) out.push_back(*key);
      ++i;
      continue;
    }
    const std::size_t len = utf8_length(b);
    if (len == 0) {
      ++i;  // not a lead byte
      continue;
    }
    std::size_t k = 1;
    while (k < len && i + k < n && (static_cast<uint8_t>(held_[i + k]) & 0xC0) == 0x80) ++k;
    if (k < len) {
      if (i + k >= n && !final_pass) break;  // the rest may still come
      i += k;                                // broken or cut off: dropped
      continue;
    }
    char32_t c = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (k = 1; k < len; ++k) c = (c << 6) | (static_cast<uint8_t>(held_[i + k]) & 0x3F);
    i += len;
    const bool overlong = (len == 3 && c < 0x800) || (len == 4 && c < 0x10000);
    if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) continue;
    const int code = unicode_to_cp437(c);
    if (code > 0 && code <= 255) out.push_back(ascii(static_cast<uint8_t>(code)));
  }
  held_.erase(0, i);
}

}  // namespace host
