// Text typed in the window as DOS key codes (built with the window host only).
#ifdef TORBANIX_HAVE_SDL

#include "host/sdl/sdl_keys.hpp"

#include <gtest/gtest.h>

#include <cctype>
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
        TextCase{"euro",
                 "\xE2\x82\xAC"
                 "a",
                 {'a'}},
        TextCase{"emoji",
                 "\xF0\x9F\x98\x80"
                 "b",
                 {'b'}},
        // Control characters and DEL are keys, not text.
        TextCase{"controls", std::string("\x01\x08\x09\x0D\x1B\x7F", 6), {}},
        // The code page shows these in its lower 32 places, which a keyboard
        // sends as Backspace, Enter and Esc: not taken.
        TextCase{"lower_glyphs", "\xE2\x97\x98\xE2\x99\xAA\xE2\x86\x90\xE2\x98\xBA", {}},
        // Malformed UTF-8: a cut-off sequence, a stray continuation byte and
        // an overlong 'A' give nothing; what follows them is kept.
        TextCase{"truncated", "\xC3", {}}, TextCase{"truncated_then_text", "\xE2\x82z", {'z'}},
        TextCase{"stray_continuation", "\x80\xBFq", {'q'}},
        TextCase{"overlong",
                 "\xC1\x81"
                 "c",
                 {'c'}},
        TextCase{"empty", "", {}}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// ---- keys that bring no text --------------------------------------------------

// SDL's modifier bits: Num Lock, left Ctrl, left Alt (stable values of its
// interface, named here because this file includes no SDL header).
constexpr uint16_t kNumLock = 0x1000, kCtrl = 0x0040, kAlt = 0x0100;

struct KeyCase {
  const char* sdl_name;  // SDL's name of the key
  uint16_t mod;
  std::vector<uint8_t> codes;
};

class PressedKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PressedKey, BecomesItsDosCodes) {
  const KeyCase& k = GetParam();
  const int32_t sym = host::sdl_keycode_named(k.sdl_name);
  ASSERT_NE(sym, 0) << k.sdl_name;
  EXPECT_EQ(host::dos_codes_for_key(sym, k.mod), k.codes) << k.sdl_name;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PressedKey,
    ::testing::Values(
        KeyCase{"Return", 0, {13}}, KeyCase{"Keypad Enter", kNumLock, {13}},
        KeyCase{"Escape", 0, {27}}, KeyCase{"Tab", 0, {9}}, KeyCase{"Backspace", 0, {8}},
        // Keys without ASCII: 0 and the PC's scan code.
        KeyCase{"F1", 0, {0, 0x3B}}, KeyCase{"F2", 0, {0, 0x3C}}, KeyCase{"F5", 0, {0, 0x3F}},
        KeyCase{"F9", 0, {0, 0x43}}, KeyCase{"F10", 0, {0, 0x44}}, KeyCase{"Up", 0, {0, 0x48}},
        KeyCase{"Down", 0, {0, 0x50}}, KeyCase{"Left", 0, {0, 0x4B}},
        KeyCase{"Right", 0, {0, 0x4D}}, KeyCase{"Home", 0, {0, 0x47}}, KeyCase{"End", 0, {0, 0x4F}},
        KeyCase{"PageUp", 0, {0, 0x49}}, KeyCase{"PageDown", 0, {0, 0x51}},
        KeyCase{"Insert", 0, {0, 0x52}}, KeyCase{"Delete", 0, {0, 0x53}},
        // The keypad: the cursor block while Num Lock is off, digits (as
        // text) while it is on.
        KeyCase{"Keypad 8", 0, {0, 0x48}}, KeyCase{"Keypad 7", 0, {0, 0x47}},
        KeyCase{"Keypad 3", 0, {0, 0x51}}, KeyCase{"Keypad 0", 0, {0, 0x52}},
        KeyCase{"Keypad .", 0, {0, 0x53}}, KeyCase{"Keypad 8", kNumLock, {}},
        // Ctrl with a letter: its control code; a letter alone comes as text.
        KeyCase{"C", kCtrl, {3}}, KeyCase{"Z", kCtrl, {26}}, KeyCase{"C", 0, {}},
        KeyCase{"C", kCtrl | kAlt, {}},
        // No DOS code: F11, F12 and a modifier by itself.
        KeyCase{"F11", 0, {}}, KeyCase{"F12", 0, {}}, KeyCase{"Left Shift", 0, {}}),
    [](const ::testing::TestParamInfo<KeyCase>& info) {
      std::string n;
      for (const char* c = info.param.sdl_name; *c != '\0'; ++c) {
        n += (std::isalnum(static_cast<unsigned char>(*c)) != 0) ? *c : '_';
      }
      if (info.param.mod & kNumLock) n += "_numlock";
      if (info.param.mod & kCtrl) n += "_ctrl";
      if (info.param.mod & kAlt) n += "_alt";
      return n;
    });

}  // namespace

#endif  // TORBANIX_HAVE_SDL
