// Text typed in the window as DOS key codes (built with the window host only).
#ifdef TORBANIX_HAVE_SDL

#include "host/sdl_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TextCase {
  const char* name;
  std::string utf8;
  std::vector<uint8_t> codes;
};

class TypedText : public ::testing::TestWithParam<TextCase> {};

TEST_P(TypedText, BecomesTheCodesOfTheKeyboardQueue) {
  EXPECT_EQ(host::dos_codes_for_text(GetParam().utf8), GetParam().codes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedText,
    ::testing::Values(
        TextCase{"ascii", "x7.+-~ ", {'x', '7', '.', '+', '-', '~', ' '}},
        // Letters of other layouts, where code page 437 has them.
        TextCase{"latin", "\xC3\xA9\xC3\x9F\xC3\xB1\xC3\x91", {130, 225, 164, 165}},
        TextCase{"symbols", "\xC2\xBD\xC2\xB0\xC2\xA3", {171, 248, 156}},
        TextCase{"greek", "\xCE\xB1\xCF\x80", {224, 227}},
        // Missing from the code page: nothing, the rest still arrives.
        TextCase{"euro", "\xE2\x82\xAC" "a", {'a'}},
        TextCase{"emoji", "\xF0\x9F\x98\x80" "b", {'b'}},
        // Control characters and DEL are keys, not text.
        TextCase{"controls", std::string("\x01\x08\x09\x0D\x1B\x7F", 6), {}},
        // The code page shows these in its lower 32 places, which a keyboard
        // sends as Backspace, Enter and Esc: not taken.
        TextCase{"lower_glyphs", "\xE2\x97\x98\xE2\x99\xAA\xE2\x86\x90\xE2\x98\xBA", {}},
        // Malformed UTF-8: a cut-off sequence, a stray continuation byte and
        // an overlong 'A' give nothing; what follows them is kept.
        TextCase{"truncated", "\xC3", {}},
        TextCase{"truncated_then_text", "\xE2\x82z", {'z'}},
        TextCase{"stray_continuation", "\x80\xBFq", {'q'}},
        TextCase{"overlong", "\xC1\x81" "c", {'c'}},
        TextCase{"empty", "", {}}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

}  // namespace

#endif  // TORBANIX_HAVE_SDL
