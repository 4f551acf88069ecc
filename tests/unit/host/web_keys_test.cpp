// Keys pressed in the web page (as the browser names them) as DOS key codes.
#include "host/web/web_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct KeyCase {
  const char* name;
  std::string key;
  bool ctrl;
  bool alt;
  std::vector<uint8_t> codes;
};

class DomKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DomKey, BecomesTheCodesOfTheKeyboardQueue) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(host::dos_codes_for_dom_key(c.key, c.ctrl, c.alt), c.codes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DomKey,
    ::testing::Values(
        KeyCase{"enter", "Enter", false, false, {13}},
        KeyCase{"escape", "Escape", false, false, {27}}, KeyCase{"tab", "Tab", false, false, {9}},
        KeyCase{"backspace", "Backspace", false, false, {8}},
        // Keys without an ASCII code: 0 and the scan code, with any modifier.
        KeyCase{"up", "ArrowUp", false, false, {0, 0x48}},
        KeyCase{"down", "ArrowDown", true, false, {0, 0x50}},
        KeyCase{"left", "ArrowLeft", false, false, {0, 0x4B}},
        KeyCase{"right", "ArrowRight", false, false, {0, 0x4D}},
        KeyCase{"home", "Home", false, false, {0, 0x47}},
        KeyCase{"end", "End", false, false, {0, 0x4F}},
        KeyCase{"page_up", "PageUp", false, false, {0, 0x49}},
        KeyCase{"page_down", "PageDown", false, false, {0, 0x51}},
        KeyCase{"insert", "Insert", false, false, {0, 0x52}},
        KeyCase{"delete", "Delete", false, false, {0, 0x53}},
        KeyCase{"f1", "F1", false, false, {0, 0x3B}},
        KeyCase{"f10", "F10", false, false, {0, 0x44}},
        // F11 and F12 are the browser's; the PC's BIOS keys stop at F10 here.
        KeyCase{"f11", "F11", false, false, {}},
        // Characters as typed in the person's layout.
        KeyCase{"letter", "x", false, false, {'x'}}, KeyCase{"capital", "Y", false, false, {'Y'}},
        KeyCase{"digit", "7", false, false, {'7'}}, KeyCase{"space", " ", false, false, {' '}},
        KeyCase{"less_than", "<", false, false, {'<'}},
        KeyCase{"latin", "\xC3\xA9", false, false, {130}},
        KeyCase{"greek", "\xCF\x80", false, false, {227}},
        KeyCase{"euro", "\xE2\x82\xAC", false, false, {}},
        KeyCase{"emoji", "\xF0\x9F\x98\x80", false, false, {}},
        // A smiley is in the code page's lower 32 places: those codes are keys.
        KeyCase{"smiley", "\xE2\x98\xBA", false, false, {}},
        // Ctrl with a letter: its control code; with anything else, nothing.
        KeyCase{"ctrl_c", "c", true, false, {3}}, KeyCase{"ctrl_shift_a", "A", true, false, {1}},
        KeyCase{"ctrl_digit", "5", true, false, {}},
        // Alt with a character is a shortcut, not typing.
        KeyCase{"alt_x", "x", false, true, {}}, KeyCase{"ctrl_alt_x", "x", true, true, {}},
        // Modifier keys on their own, dead keys, and what is not one character.
        KeyCase{"shift", "Shift", false, false, {}}, KeyCase{"dead", "Dead", false, false, {}},
        KeyCase{"unidentified", "Unidentified", false, false, {}},
        KeyCase{"empty", "", false, false, {}}, KeyCase{"two_characters", "ab", false, false, {}},
        KeyCase{"malformed", "\xC3", false, false, {}},
        KeyCase{"overlong", "\xC1\xA1", false, false, {}},
        KeyCase{"surrogate", "\xED\xA0\x80", false, false, {}}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

}  // namespace
