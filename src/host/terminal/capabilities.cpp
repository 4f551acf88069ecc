#include "host/terminal/capabilities.hpp"

#include <cstring>
#include <string_view>
#include <vector>

namespace host {
namespace {

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The numbers of a parameter string such as "63;1;2;4" (a missing one is 0).
std::vector<int> numbers(std::string_view params) {
  std::vector<int> out(1, 0);
  for (char c : params) {
    if (c == ';') {
      out.push_back(0);
    } else if (c >= '0' && c <= '9') {
      if (out.back() < 100000) out.back() = out.back() * 10 + (c - '0');
    } else {
      return {};
    }
  }
  return out;
}

// The end of a string sequence (APC, DCS, OSC) whose body starts at `from`:
// the index just past its ST (ESC \) or BEL, npos while unfinished.
std::size_t string_end(const std::string& s, std::size_t from, std::size_t* body_end) {
  for (std::size_t j = from; j < s.size(); ++j) {
    if (s[j] == '\a') {
      *body_end = j;
      return j + 1;
    }
    if (s[j] == '\x1b') {
      if (j + 1 >= s.size()) return std::string::npos;
      if (s[j + 1] == '\\') {
        *body_end = j;
        return j + 2;
      }
    }
  }
  return std::string::npos;
}

}  // namespace

ColorDepth colors_from_environment(const char* colorterm, const char* term) {
  if (colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
    return ColorDepth::TrueColor;
  const std::string_view t = term != nullptr ? term : "";
  if (ends_with(t, "-direct")) return ColorDepth::TrueColor;
  if (t.find("256color") != std::string_view::npos) return ColorDepth::Palette256;
  return ColorDepth::Ansi16;
}

bool terminal_is_plain_console(const char* term) {
  if (term == nullptr || *term == '\0') return true;
  const std::string_view t = term;
  return t == "dumb" || t == "linux" || t.substr(0, 6) == "linux-" || t == "vt100" || t == "vt220";
}

std::string probe_queries(const ProbeRequest& request) {
  std::string out;
  if (request.graphics) {
    // A 1x1 image that is only checked, never stored or shown.
    out += "\x1b_Gi=" + std::to_string(kKittyProbeId) + ",s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
  }
  if (request.cell_size) out += "\x1b[16t";
  if (request.sixel_size) out += "\x1b[?2;1S";
  if (request.truecolor) out += "\x1b[48;2;1;2;3m\x1bP$qm\x1b\\";
  out += kProbeReset;
  out += "\x1b[c";
  return out;
}

ProbeAnswers parse_probe_answers(const std::string& s) {
  ProbeAnswers a;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '\x1b') {
      a.other += s[i++];
      continue;
    }
    if (i + 1 >= s.size()) break;  // unfinished
    const char intro = s[i + 1];
    if (intro == '_' || intro == 'P' || intro == ']') {
      std::size_t body_end = 0;
      const std::size_t end = string_end(s, i + 2, &body_end);
      if (end == std::string::npos) break;
      const std::string_view body(s.data() + i + 2, body_end - i - 2);
      if (intro == '_' && !body.empty() && body[0] == 'G') {
        const std::string id = "i=" + std::to_string(kKittyProbeId);
        if (body.find(id) != std::string_view::npos && ends_with(body, ";OK")) a.kitty = true;
      } else if (intro == 'P' && body.substr(0, 3) == "1$r") {
        // The current rendition read back: the test colour, in either the
        // colon or the semicolon form.
        const std::size_t at = body.find("48");
        if (at != std::string_view::npos) {
          const std::string_view after = body.substr(at);
          a.truecolor = after.find("1:2:3") != std::string_view::npos ||
                        after.find("1;2;3") != std::string_view::npos;
        }
      }
      i = end;
      continue;
    }
    if (intro == '[') {
      std::size_t j = i + 2;
      while (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x20 &&
             static_cast<unsigned char>(s[j]) <= 0x3F)
        ++j;
      if (j >= s.size()) break;  // unfinished
      const char final = s[j];
      const std::string_view params(s.data() + i + 2, j - i - 2);
      if (!params.empty() && params[0] == '?' && final == 'c') {
        a.device_attributes = true;
        const std::vector<int> n = numbers(params.substr(1));
        // The first number is the terminal's class; the features follow.
        for (std::size_t k = 1; k < n.size(); ++k) a.sixel = a.sixel || n[k] == 4;
      } else if (final == 't' && params.substr(0, 2) == "6;") {
        const std::vector<int> n = numbers(params);
        if (n.size() == 3 && n[1] > 0 && n[2] > 0 && n[1] <= 1000 && n[2] <= 1000) {
          a.cell_height = n[1];
          a.cell_width = n[2];
        }
      } else if (!params.empty() && params[0] == '?' && final == 'S') {
        // A graphics attribute answer: the sixel geometry's ("? 2 ; 0 ; W ; H")
        // is the largest image the terminal shows (xterm draws nothing of a
        // larger one).
        const std::vector<int> n = numbers(params.substr(1));
        if (n.size() == 4 && n[0] == 2 && n[1] == 0 && n[2] > 0 && n[3] > 0) {
          a.sixel_max_width = n[2];
          a.sixel_max_height = n[3];
        }
      } else {
        a.other.append(s, i, j + 1 - i);  // a key
      }
      i = j + 1;
      continue;
    }
    a.other += s[i++];
  }
  return a;
}

}  // namespace host
