// Code page 437 and Unicode, both ways, and the UTF-8 of the text dumps.
#include <gtest/gtest.h>

#include <set>

#include "host/common/cp437.hpp"

namespace {

// Checks the code page 437 conversions from three sides: each code against its reverse, a list of
// box-drawing and other characters against their fixed Unicode values, and the UTF-8 encoder
// against known byte strings. The round trip alone would pass with two characters swapped in both
// directions, so the fixed list pins the actual values.
TEST(Cp437, EveryCodeMapsToADistinctCharacterAndBack) {
  std::set<char32_t> seen;
  // Starts at 1 because code 0 gives the same blank as 20h and would fail both the distinctness
  // and the round trip.
  for (int code = 1; code < 256; ++code) {
    const char32_t c = host::cp437_to_unicode(static_cast<uint8_t>(code));
    // insert() reports false in second when the character is already in the set, so two codes
    // sharing one character fail here.
    EXPECT_TRUE(seen.insert(c).second) << "code " << code;
    EXPECT_EQ(host::unicode_to_cp437(c), code) << "code " << code;
  }
  // Code 0 shows as a blank; a blank goes back to 20h.
  EXPECT_EQ(host::cp437_to_unicode(0), U' ');
  EXPECT_EQ(host::unicode_to_cp437(U' '), 0x20);
  // The euro sign has no code in this page; -1 lies outside 0 to 255 and cannot be mistaken for a
  // code.
  EXPECT_EQ(host::unicode_to_cp437(U'€'), -1);
}

TEST(Cp437, CharactersTheScreensUse) {
  struct Case {
    uint8_t code;
    char32_t unicode;
  };
  for (const Case& c : std::vector<Case>{{0xC9, U'╔'},
                                         {0xCD, U'═'},
                                         {0xBB, U'╗'},
                                         {0xBA, U'║'},
                                         {0xC8, U'╚'},
                                         {0xBC, U'╝'},
                                         {0xDA, U'┌'},
                                         {0xC4, U'─'},
                                         {0xB3, U'│'},
                                         {0xB5, U'╡'},
                                         {0xC6, U'╞'},
                                         {0x9D, U'¥'},
                                         {0x01, U'☺'},
                                         {0x7F, U'⌂'},
                                         {0xDB, U'█'},
                                         {0xFF, 0xA0},
                                         {'A', U'A'},
                                         {'~', U'~'}})
    EXPECT_EQ(host::cp437_to_unicode(c.code), c.unicode) << int(c.code);
}

TEST(Cp437, Utf8OfEachLength) {
  struct Case {
    char32_t c;
    std::string utf8;
  };
  // One case per length from one to four bytes: E9h is binary 11 101001, giving C3h and A9h. The
  // last value is one past 10FFFFh, the end of Unicode, and like a surrogate becomes EF BF BD, the
  // replacement character U+FFFD.
  for (const Case& k : std::vector<Case>{{U'A', "A"},
                                         {0xE9, "\xC3\xA9"},
                                         {0x2554, "\xE2\x95\x94"},
                                         {0x1F600, "\xF0\x9F\x98\x80"},
                                         {0xD800, "\xEF\xBF\xBD"},  // no surrogates
                                         {0x110000, "\xEF\xBF\xBD"}}) {
    // Fresh for each case, since append_utf8 adds to what the string holds.
    std::string out;
    host::append_utf8(out, k.c);
    EXPECT_EQ(out, k.utf8) << std::hex << uint32_t(k.c);
  }
}

}  // namespace
