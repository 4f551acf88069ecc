/*
 * Builds the option rows that turn the text after each view option into numbers and notes, written
 * through the pointers in ViewTargets. Each row carries a closure that returns an empty string
 * when it took the value and a one-line message when it refused it. Real numbers pass through
 * take_real or parse_view_number, both built on sys::Decimal, and values that may be START:END are
 * split first by split_value. A null `sweep` turns splitting off and makes note_range do nothing.
 * The closures hold copies of the pointers, so the targets must outlive the table.
 */
#include "cli/view_options.hpp"

#include <cmath>
#include <optional>

#include "schemes/scheme_rules.hpp"
#include "sys/shown_text.hpp"

namespace cli {

namespace {

// One row of the table of corners and steps. `field` receives the double; `typed` receives the
// exact decimal and is null where nobody needs it, as for h and p.
struct RealOption {
  const char* name;
  double* field;
  sys::Decimal* typed;
  int min, max;
  // With `open` set the message says "strictly between 0 and 1" in fixed words, so an open row
  // needs min 0 and max 1, or that text must change too.
  bool open;  // bounds excluded
  const char* help;
  SweepParameter sweep;
};

// One number of a real option. The range is checked on the number as
// typed, then on the double it becomes (the picture's arithmetic). `shown`
// is the option's whole value, for the message.
std::string take_real(const RealOption& r, const std::string& value, const std::string& shown) {
  const std::optional<sys::Decimal> number = sys::Decimal::parse(value);
  // The bounds are compared as decimals, before any rounding: 8.0000000000000000001 is refused for
  // xmax although its nearest double is exactly 8.
  const sys::Decimal lo(r.min), hi(r.max);
  const bool inside = number &&
                      (r.open ? (*number > lo && *number < hi) : (*number >= lo && *number <= hi));
  const std::string range = r.open
                                ? "strictly between 0 and 1"
                                : "from " + std::to_string(r.min) + " to " + std::to_string(r.max);
  if (!inside)
    return "--" + std::string(r.name) + " must be a number " + range + ", not " +
           sys::quoted_text(shown);
  const double v = number->to_double();
  // A decimal inside an open range can still round onto its bound: 0.99999999999999999999 is below
  // 1, but the nearest double is 1.0, which the steps must not take. The test is written as a
  // negation so that a NaN would be refused as well.
  if (r.open ? !(v > r.min && v < r.max) : !(v >= r.min && v <= r.max))
    return "--" + std::string(r.name) + " must be a number " + range + " also as a double; " +
           sys::quoted_text(value) + " rounds to " + std::to_string(v);
  *r.field = v;
  // Reached only when both checks passed, so the typed corner and its double stay in step.
  if (r.typed != nullptr) *r.typed = *number;
  return "";
}

// START:END of a sweep: true, the ends in `start` and `end`. Else false
// and the whole value in `start`; a command without sweeps takes every value
// whole, so there START:END is no number.
bool split_value(const ViewTargets& to, const std::string& value, std::string* start,
                 std::string* end) {
  // Without a sweep the colon is left in the text, and "0:1" then fails as a number, with the same
  // message as any other bad value.
  if (to.sweep == nullptr) {
    *start = value;
    return false;
  }
  return split_range(value, start, end);
}

// The value's range noted, when the command sweeps.
void note_range(const ViewTargets& to, SweepParameter which, bool ranged, double end) {
  if (to.sweep == nullptr) return;
  // `ranged` is written for false as well as true, so a later plain value for the same option
  // clears an earlier START:END.
  to.sweep->ranged[which] = ranged;
  to.sweep->end[which] = end;
}

// Cuts at the first comma and needs a number on both sides. X is stored before Y is read, so a
// caller may rely on the two only when the result is true.
bool parse_centre(const std::string& value, double* cx, double* cy) {
  const size_t comma = value.find(',');
  if (comma == std::string::npos) return false;
  return parse_view_number(value.substr(0, comma), cx) &&
         parse_view_number(value.substr(comma + 1), cy);
}

// The scheme letters in alphabetical order, between `between`.
std::string scheme_letters(const std::string& between) {
  std::string letters;
  // Asking the scheme table about every letter keeps the help and the error message in line with
  // it; a scheme added under a letter from a to z shows up in both without a change here.
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    if (scheme_rule_for_letter(letter) == nullptr) continue;
    if (!letters.empty()) letters += between;
    letters += letter;
  }
  return letters;
}

// "e true colour (default); a quantized, ...": the default first, each
// scheme whole on a line of at most 40 characters.
std::string scheme_help() {
  std::vector<std::string> items;
  for (const SchemeRule& rule : scheme_rules()) {
    const std::string item = std::string(1, rule.letter) + " " + rule.summary;
    // The default goes to the front wherever the table has it and closes with a semicolon; the
    // others keep table order and close with commas.
    if (rule.scheme == kDefaultScheme)
      items.insert(items.begin(), item + " (default);");
    else
      items.push_back(item + ",");
  }
  // Takes the comma off the last item. It needs at least one scheme in the table, since back() on
  // an empty vector is undefined.
  items.back().pop_back();
  std::string help;
  size_t line = 0;
  for (const std::string& item : items) {
    // The 1 is the space before the item: after 25 characters an item of 14 still fits (25 + 1 +
    // 14 = 40), one of 15 starts a new line. An item is never split, so one longer than 40 stands
    // alone on an overlong line.
    if (line > 0 && line + 1 + item.size() > 40) {
      help += '\n';
      line = 0;
    } else if (line > 0) {
      help += ' ';
      ++line;
    }
    help += item;
    line += item.size();
  }
  return help;
}

}  // namespace

std::vector<Option> view_number_options(const ViewTargets& to) {
  FractalParams& p = *to.params;
  const RealOption reals[] = {
      {"xmin", &p.xmin, &to.typed->xmin, -8, 8, false, "view in x, from -8 to 8 (default 0)",
       kSweepXmin},
      {"xmax", &p.xmax, &to.typed->xmax, -8, 8, false, "(default 6)", kSweepXmax},
      {"ymin", &p.ymin, &to.typed->ymin, -6, 6, false, "view in y, from -6 to 6 (default 0)",
       kSweepYmin},
      {"ymax", &p.ymax, &to.typed->ymax, -6, 6, false, "(default 4.5)", kSweepYmax},
      {"h", &p.h, nullptr, 0, 1, true, "corrector step, 0 < H < 1 (default 0.5)", kSweepH},
      {"p", &p.p, nullptr, 0, 1, true, "predictor step, 0 < P < 1 (default 0.5)", kSweepP},
  };
  std::vector<Option> table;
  for (const RealOption& r : reals) {
    // Clearing bit 0x20 turns an ASCII lower-case letter into its capital, so "xmin" shows the
    // placeholder X and "h" shows H. This relies on names that begin with a letter.
    table.push_back({r.name, std::string(1, static_cast<char>(r.name[0] & ~0x20)), r.help,
                     [r, to](const std::string& value) -> std::string {
                       // Each end of START:END checked as one value.
                       std::string start;
                       std::string end;
                       const bool ranged = split_value(to, value, &start, &end);
                       double v_end = 0;
                       // The end goes through the same checks as the start but into a local, with
                       // no typed copy, so params and the typed view hold the START value only.
                       RealOption at_end = r;
                       at_end.field = &v_end;
                       at_end.typed = nullptr;
                       std::string wrong = take_real(r, start, value);
                       if (wrong.empty() && ranged) wrong = take_real(at_end, end, value);
                       if (!wrong.empty()) return wrong;
                       // Notes are made only after both ends passed, so a refused value never
                       // counts as given.
                       note_range(to, r.sweep, ranged, v_end);
                       ViewNotes& notes = *to.notes;
                       // Relies on the four corners standing first in SweepParameter; a parameter
                       // inserted before kSweepYmax would count as a corner.
                       if (r.sweep <= kSweepYmax) notes.corners_given = true;
                       if (r.sweep == kSweepXmin || r.sweep == kSweepXmax) notes.x_typed = true;
                       if (r.sweep == kSweepYmin || r.sweep == kSweepYmax) notes.y_typed = true;
                       return "";
                     }});
  }
  table.push_back({"iterations", "N", "iteration limit, 1 to 2048 (default 256)",
                   [to](const std::string& value) -> std::string {
                     std::string start;
                     std::string end;
                     const bool ranged = split_value(to, value, &start, &end);
                     const std::optional<long long> n = sys::parse_whole(start, 1, 2048);
                     // A plain value serves as its own end, so the one test below covers both
                     // forms. The limit of 2048 also keeps the later cast to int16_t in range.
                     const std::optional<long long> n_end = ranged ? sys::parse_whole(end, 1, 2048)
                                                                   : n;
                     if (!n || !n_end)
                       return "--iterations must be a whole number from 1 to 2048, not " +
                              sys::quoted_text(value);
                     to.params->iterations = static_cast<int16_t>(*n);
                     note_range(to, kSweepIterations, ranged, static_cast<double>(*n_end));
                     return "";
                   }});
  return table;
}

std::vector<Option> view_form_options(const ViewTargets& to, const std::string& section) {
  std::vector<Option> table;
  table.push_back(
      {"from", "FILE.png",
       "the parameters kept in a PNG made by torbanix\nrender; options beside it override them",
       [to](const std::string& value) -> std::string {
         std::string& from = to.notes->from;
         if (value.empty()) return "--from needs the name of a PNG file written by torbanix render";
         // Repeating the same name is accepted; only a different second name is an error.
         if (!from.empty() && from != value) return "--from may be given only once";
         from = value;
         return "";
       },
       section});
  table.push_back({"center", "X,Y", "the view around X,Y instead of its corners",
                   [to](const std::string& value) -> std::string {
                     // centre_given is set only after both numbers were read, so it vouches for cx
                     // and cy together.
                     if (!parse_centre(value, &to.centre->cx, &to.centre->cy))
                       return "--center must be two numbers X,Y, not " + sys::quoted_text(value);
                     to.centre->centre_given = true;
                     return "";
                   },
                   section});
  table.push_back({"width", "W", "the width of that view; its height follows from\nthe size",
                   [to](const std::string& value) -> std::string {
                     std::string start;
                     std::string end;
                     const bool ranged = split_value(to, value, &start, &end);
                     double w = 0;
                     double w_end = 0;
                     // Zero and negative widths are refused here, at both ends of a sweep; `w_end`
                     // is looked at only when there was a colon.
                     if (!parse_view_number(start, &w) || !(w > 0) ||
                         (ranged && (!parse_view_number(end, &w_end) || !(w_end > 0))))
                       return "--width must be a number greater than 0, not " +
                              sys::quoted_text(value);
                     to.centre->width = w;
                     to.centre->width_given = true;
                     note_range(to, kSweepWidth, ranged, w_end);
                     return "";
                   },
                   section});
  return table;
}

Option scheme_option(int16_t* scheme) {
  return {"scheme", scheme_letters("|"), scheme_help(),
          [scheme](const std::string& value) -> std::string {
            // The length is tested first, so value[0] is read only from a text of exactly one
            // character; "ab" and an empty value both end in the message.
            const SchemeRule* rule = value.size() == 1 ? scheme_rule_for_letter(value[0]) : nullptr;
            if (rule == nullptr)
              return "--scheme must be one of " + scheme_letters(", ") + ", not " +
                     sys::quoted_text(value);
            *scheme = rule->scheme;
            return "";
          }};
}

Option size_option(int32_t* width, int32_t* height, const std::string& help) {
  return {
      "size", "WxH", help, [width, height](const std::string& value) -> std::string {
        const size_t x = value.find_first_of("xX");
        // Both sides are parsed before either is stored, so "640x0" leaves width and height as
        // they were. The upper limit goes to parse_unsigned; zero is caught by the test below.
        const std::optional<long long> w = x == std::string::npos
                                               ? std::nullopt
                                               : sys::parse_unsigned(value.substr(0, x), kMaxSide);
        const std::optional<long long> h = x == std::string::npos
                                               ? std::nullopt
                                               : sys::parse_unsigned(value.substr(x + 1), kMaxSide);
        if (!w || !h || *w < 1 || *h < 1)
          return "--size must be WIDTHxHEIGHT, each from 1 to " + std::to_string(kMaxSide) +
                 ", not " + sys::quoted_text(value);
        *width = static_cast<int32_t>(*w);
        *height = static_cast<int32_t>(*h);
        return "";
      }};
}

bool parse_view_number(const std::string& text, double* out) {
  const std::optional<sys::Decimal> number = sys::Decimal::parse(text);
  // On failure `out` keeps its old value, which lets callers preset a default.
  if (!number || !std::isfinite(number->to_double())) return false;
  *out = number->to_double();
  return true;
}

bool split_range(const std::string& value, std::string* start, std::string* end) {
  // The first colon decides: "1:2:3" gives "1" and "2:3", and the checks of the two parts have to
  // refuse the rest. Without a colon `end` is not touched.
  const size_t colon = value.find(':');
  if (colon == std::string::npos) {
    *start = value;
    return false;
  }
  *start = value.substr(0, colon);
  *end = value.substr(colon + 1);
  return true;
}

}  // namespace cli
