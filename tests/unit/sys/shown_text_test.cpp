// Outside text as messages show it: escaped, and cut with a note when long.
#include "sys/shown_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row pairs an input and a byte limit with the exact text expected back, so a new rule needs
// only a new row.
TEST(ShownText, ControlsAndBrokenBytesAreEscapedLongTextsCut) {
  struct Case {
    const char* what;
    std::string text;
    // Counts bytes, not characters, and leaves out the appended note: with limit 4, "abc" plus a
    // three-byte character would need 6, so only "abc" stays before the note.
    std::size_t limit;
    std::string shown;
  };
  // The CSI row splits its literal because a hex escape takes every hex digit that follows, and
  // "\x9b2J" would swallow the 2.
  const Case cases[] = {
      {"plain text as it is", "0.25", 64, "0.25"},
      {"a title and a clear-screen sequence", "\x1b]0;pwned\x07\x1b[2J", 64,
       "\\x1B]0;pwned\\x07\\x1B[2J"},
      {"newline, tab, DEL and the backslash itself", "a\nb\tc\x7f\\", 64, "a\\nb\\tc\\x7F\\\\"},
      {"UTF-8 letters stay", "Gr\xc3\xbc\xc3\x9f \xe2\x95\x94", 64,
       "Gr\xc3\xbc\xc3\x9f \xe2\x95\x94"},
      {"a C1 control in UTF-8 (CSI) is escaped",
       "\xc2\x9b"
       "2J",
       64, "\\xC2\\x9B2J"},
      {"bytes that are no UTF-8", "\xff\xc3(", 64, "\\xFF\\xC3("},
      {"an overlong form", "\xc0\xaf", 64, "\\xC0\\xAF"},
      {"cut at the limit with the full length", std::string(1000, 'x'), 8,
       "xxxxxxxx... (1000 bytes in all)"},
      {"a character cut by the limit is left out whole", "abc\xe2\x95\x94", 4,
       "abc... (6 bytes in all)"},
  };
  // EXPECT_EQ lets the remaining rows run after a mismatch, and c.what tells which one failed.
  for (const Case& c : cases) EXPECT_EQ(sys::shown_text(c.text, c.limit), c.shown) << c.what;
}

}  // namespace
