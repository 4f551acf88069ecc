/*
 * Turns the text of a key script into the list of keys to press, or into one error and no keys. A
 * single pass from left to right takes either a tag in angle brackets or one character at a time;
 * characters outside ASCII are decoded from UTF-8 and mapped to code page 437. A timing tag makes
 * no key of its own: it is held until the next key takes it over, so the parser carries that
 * state, the character count and the sum of the waits along.
 */
#include "host/headless/keyscript.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <optional>

#include "host/common/cp437.hpp"
#include "pc/keyboard.hpp"
#include "sys/shown_text.hpp"

namespace host {

namespace {

struct NamedKey {
  std::string_view name;
  bool extended;  // 0 and a scan code
  uint8_t code;
};

// The size must match the rows. A larger one would leave entries with an empty name, and an empty
// tag would then match them instead of being refused.
constexpr std::array<NamedKey, 25> kNamedKeys = {{
    {"Enter", false, 13},
    {"Esc", false, 27},
    {"Tab", false, 9},
    {"Bksp", false, 8},
    {"lt", false, '<'},
    {"F1", true, pc::scan::F1},
    {"F2", true, pc::scan::F2},
    {"F3", true, pc::scan::F3},
    {"F4", true, pc::scan::F4},
    {"F5", true, pc::scan::F5},
    {"F6", true, pc::scan::F6},
    {"F7", true, pc::scan::F7},
    {"F8", true, pc::scan::F8},
    {"F9", true, pc::scan::F9},
    {"F10", true, pc::scan::F10},
    {"Up", true, pc::scan::Up},
    {"Down", true, pc::scan::Down},
    {"Left", true, pc::scan::Left},
    {"Right", true, pc::scan::Right},
    {"Home", true, pc::scan::Home},
    {"End", true, pc::scan::End},
    {"PgUp", true, pc::scan::PgUp},
    {"PgDn", true, pc::scan::PgDn},
    {"Ins", true, pc::scan::Ins},
    {"Del", true, pc::scan::Del},
}};

bool same_name(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters of b as a has. The
  // casts are needed since tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::optional<uint32_t> decimal(std::string_view s, uint32_t max) {
  // Ten digits are enough for 4294967295 and cannot overflow the 64-bit v. Leading zeros count
  // towards the ten.
  if (s.empty() || s.size() > 10) return std::nullopt;
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The number must fill the whole text, so "12x" fails; signs and spaces fail too, as from_chars
  // takes neither for an unsigned type.
  if (ec != std::errc() || end != s.data() + s.size() || v > max) return std::nullopt;
  return static_cast<uint32_t>(v);
}

// One UTF-8 character starting at s[i]; its length in *len, or nullopt.
std::optional<char32_t> utf8_at(std::string_view s, std::size_t i, std::size_t* len) {
  const auto b = static_cast<uint8_t>(s[i]);
  // Lead bytes 0xC0 and 0xC1 could only begin overlong forms and get 0. Bytes from 0xF5 up come
  // out as 3 here, which is why the next line tests for them again.
  std::size_t n = b >= 0xF0 && b < 0xF5 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
  if (n == 0 || b >= 0xF5 || i + n > s.size()) return std::nullopt;
  // Keeps the lead byte's payload bits; each following byte adds six. For C3 A9 that is 3, then 3
  // * 64 + 0x29 = 0xE9.
  char32_t c = b & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    const auto t = static_cast<uint8_t>(s[i + k]);
    if ((t & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (t & 0x3F);
  }
  // Refuses overlong forms, such as E0 80 80, which would otherwise decode to 0.
  if ((n == 3 && c < 0x800) || (n == 4 && c < 0x10000)) return std::nullopt;
  *len = n;
  return c;
}

}  // namespace

KeyScript parse_key_script(std::string_view script) {
  KeyScript result;
  std::size_t chars = 0;  // characters seen, for the 1-based positions
  // A timing modifier waiting for its key.
  std::optional<ScriptKey> pending;
  std::size_t pending_position = 0;
  std::string pending_text;
  uint64_t waited_ms = 0;  // the script's waits so far

  auto fail = [&result](std::size_t position, const std::string& what) {
    result.ok = false;
    // Keys parsed before the fault are dropped, so a caller never gets half a script.
    result.keys.clear();
    result.error = "key script: position " + std::to_string(position) + ": " + what;
    return result;
  };
  auto add_key = [&](std::vector<uint8_t> codes, std::size_t position) {
    ScriptKey key = pending ? *pending : ScriptKey{};
    key.codes = std::move(codes);
    // A timed key takes the position of its timing tag: in "<wait:500>a" the key a has position 1,
    // not 11.
    key.position = pending ? pending_position : position;
    result.keys.push_back(std::move(key));
    pending.reset();
  };

  std::size_t i = 0;
  while (i < script.size()) {
    // One step for each character, not each byte, and line breaks count as well.
    const std::size_t position = ++chars;
    const char ch = script[i];
    // A held timing survives the line break and goes to the first key after it.
    if (ch == '\n' || ch == '\r') {
      ++i;
      continue;
    }
    if (ch == '<') {
      const std::size_t close = script.find('>', i + 1);
      // A second '<' before the '>' means the first was never closed: "<Up<Down>" is refused at
      // position 1.
      const std::size_t next_open = script.find('<', i + 1);
      if (close == std::string_view::npos ||
          (next_open != std::string_view::npos && next_open < close))
        return fail(position, "'<' without its '>' (a literal '<' is <lt>)");
      const std::string_view body = script.substr(i + 1, close - i - 1);
      const std::string text = sys::shown_text(script.substr(i, close - i + 1));
      // Positions count characters; a tag is ASCII unless it is wrong anyway.
      chars += close - i;
      // Moved only now, as the count above measures from the old i. For "<Up>" at the start, 1 + 3
      // = 4, so the next character is position 5.
      i = close + 1;

      const std::size_t colon = body.find(':');
      if (colon != std::string_view::npos) {
        const std::string_view name = body.substr(0, colon);
        const std::string_view value = body.substr(colon + 1);
        if (same_name(name, "code")) {
          const auto v = decimal(value, 255);
          if (!v) return fail(position, "bad key code " + text + " (0-255)");
          // A code of 0 is sent as a single byte, with no scan code after it.
          add_key({static_cast<uint8_t>(*v)}, position);
          continue;
        }
        const bool is_wait = same_name(name, "wait");
        if (is_wait || same_name(name, "poll")) {
          // The limit is that of the 32-bit fields in ScriptKey. The sum of waits is tested after
          // each addition, so it cannot wrap in 64 bits.
          const auto v = decimal(value, 0xFFFFFFFFu);
          if (!v) return fail(position, "bad number in " + text);
          // The virtual clock must stay far from overflowing, whatever the
          // program adds to it between the keys.
          if (is_wait && (waited_ms += *v) > kMaxScriptWaitMs)
            return fail(position, "the waits add up to more than " +
                                      std::to_string(kMaxScriptWaitMs) + " ms (about 31 years)");
          if (pending)
            return fail(position, text + " follows " + pending_text + ": one timing per key");
          ScriptKey timing;
          timing.trigger = is_wait ? ScriptKey::Trigger::Wait : ScriptKey::Trigger::Poll;
          (is_wait ? timing.wait_ms : timing.polls) = *v;
          pending = timing;
          pending_position = position;
          pending_text = text;
          continue;
        }
        return fail(position, "unknown key " + text);
      }
      const auto named =
          std::find_if(kNamedKeys.begin(), kNamedKeys.end(),
                       [body](const NamedKey& k) { return same_name(k.name, body); });
      if (named == kNamedKeys.end()) return fail(position, "unknown key " + text);
      if (named->extended)
        add_key({0, named->code}, position);
      else
        add_key({named->code}, position);
      continue;
    }
    const auto b = static_cast<uint8_t>(ch);
    // These bytes stand for themselves; a lone '>' is an ordinary key, since only '<' opens a tag.
    if (b >= 0x20 && b < 0x7F) {
      add_key({b}, position);
      ++i;
      continue;
    }
    // Byte 127 ends up here too, as the range above stops before it.
    if (b < 0x80)
      return fail(position, "control character " + std::to_string(b) +
                                " (write keys such as <Tab> or <code:N> by name)");
    std::size_t len = 0;
    const auto c = utf8_at(script, i, &len);
    if (!c) return fail(position, "not valid UTF-8");
    const int code = unicode_to_cp437(*c);
    if (code <= 0) return fail(position, "character not in code page 437");
    add_key({static_cast<uint8_t>(code)}, position);
    // Skips all bytes of the character, which counted as one position.
    i += len;
  }
  // A timing at the very end has no key to delay, so the script is refused at the tag's own
  // position.
  if (pending) return fail(pending_position, pending_text + " is not followed by a key");
  // Set only here, after the whole text has passed. An empty script is accepted and has no keys.
  result.ok = true;
  return result;
}

}  // namespace host
