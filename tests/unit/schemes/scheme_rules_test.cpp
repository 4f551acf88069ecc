// The scheme table: every user of it (the menu, render's --scheme, the PNG
// parameters, the pixel writer) finds each scheme by its number or its letter.
#include "schemes/scheme_rules.hpp"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(SchemeRules, EachSchemeHasItsNumberOneLetterAndAWholeRule) {
  std::set<char> letters;
  int16_t number = 0;
  for (const SchemeRule& rule : scheme_rules()) {
    EXPECT_EQ(rule.scheme, number) << rule.letter;  // in ColorScheme order
    EXPECT_EQ(scheme_rule(number), &rule);
    ++number;
    EXPECT_TRUE(rule.letter >= 'a' && rule.letter <= 'z') << rule.letter;
    EXPECT_TRUE(letters.insert(rule.letter).second) << "letter used twice: " << rule.letter;
    // A scheme of palette indices has the DAC palette that shows them; true
    // colour has neither and is shown in the 24-bit mode.
    EXPECT_EQ(rule.pixel_index == nullptr, rule.dac_table == nullptr) << rule.letter;
    EXPECT_EQ(rule.vbe_mode, rule.pixel_index == nullptr ? 0x112 : 0x101) << rule.letter;
    if (rule.dac_table != nullptr) {
      EXPECT_TRUE(rule.dac_entries > 0 && rule.dac_entries <= 256) << rule.letter;
    }
  }
  EXPECT_EQ(scheme_rule(number), nullptr);
  EXPECT_EQ(scheme_rule(-1), nullptr);
}

TEST(SchemeRules, LettersAreFoundInEitherCase) {
  const struct {
    char letter;
    const SchemeRule* rule;
  } cases[] = {
      {'e', scheme_rule(SCHEME_TRUECOLOR)},
      {'A', scheme_rule(SCHEME_QUANTIZED)},
      {'b', scheme_rule(SCHEME_GREY)},
      {'C', scheme_rule(SCHEME_DITHER)},
      {'d', scheme_rule(SCHEME_HSV)},
      {'f', nullptr},
      {'`', nullptr},
      {'\0', nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(scheme_rule_for_letter(c.letter), c.rule) << c.letter;
}

}  // namespace
