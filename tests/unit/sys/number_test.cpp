// The one number parser of the options: whole numbers with leading zeros and
// signs, decimals kept exactly as typed.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sys/number.hpp"

namespace {

using sys::Decimal;

// These tests feed typed texts to the whole-number and decimal parsers and check the value or the
// refusal. Whole numbers run from a table of text, inclusive bounds and expected result, where
// nullopt stands for a refusal. Decimals are parsed first and then compared or subtracted as exact
// values, so a result that depended on rounding to double would fail.
struct WholeCase {
  const char* text;
  long long min, max;
  std::optional<long long> value;
};

TEST(NumberParser, WholeNumbers) {
  const WholeCase cases[] = {
      {"4", 0, 256, 4},
      {"+4", 0, 256, 4},
      {"0000000001", 1, 2048, 1},
      {"000000000000000000000000002048", 1, 2048, 2048},
      {"2049", 1, 2048, std::nullopt},
      {"99999999999999999999999", 1, 2048, std::nullopt},
      {"-0", 0, 5, 0},
      {"-1", 0, 5, std::nullopt},
      {"-3", -5, 5, -3},
      {"", 0, 5, std::nullopt},
      {"+", 0, 5, std::nullopt},
      {"1.0", 0, 5, std::nullopt},
      {" 1", 0, 5, std::nullopt},
      {"1 ", 0, 5, std::nullopt},
      {"0x10", 0, 500, std::nullopt},
      {"++1", 0, 5, std::nullopt},
  };
  for (const WholeCase& c : cases)
    EXPECT_EQ(sys::parse_whole(c.text, c.min, c.max), c.value) << c.text;
  // A leading zero does not mean octal: 0640 gives 640, where octal would give 416. Unlike
  // parse_whole, parse_unsigned refuses a plus sign.
  EXPECT_EQ(sys::parse_unsigned("0640", 16384), 640);
  EXPECT_EQ(sys::parse_unsigned("+640", 16384), std::nullopt);
}

TEST(NumberParser, DecimalsAcceptedAndRefused) {
  for (const char* ok :
       {"0", "-0", "1", "+1.5", ".5", "5.", "4.9e-324", "1e-400", "6E0", "-8", "1.00000001"})
    EXPECT_TRUE(Decimal::parse(ok)) << ok;
  for (const char* bad :
       {"", ".", "e5", "1e", "1e+", "inf", "nan", "0x1p3", "1..2", "1.2.3", "--1", "1 ", "1e5.5"})
    EXPECT_FALSE(Decimal::parse(bad)) << bad;
}

TEST(NumberParser, ComparisonsAreExact) {
  // Dereferences without a check, so each text handed to it must be one that parse accepts.
  const auto d = [](const char* t) { return *Decimal::parse(t); };
  EXPECT_TRUE(d("8") == d("8.000"));
  EXPECT_TRUE(d("8.0000000000000000000001") > d("8")) << "greater than 8 though it rounds to 8";
  EXPECT_TRUE(d("-0") == Decimal(0));
  EXPECT_TRUE(d("4.9e-324") > Decimal(0));
  // As a double, 1e-400 would become 0, and this comparison would fail.
  EXPECT_TRUE(d("1e-400") > Decimal(0));
  EXPECT_TRUE(d("0.99999999999999999999") < Decimal(1));
  EXPECT_TRUE(d("-7.5") < d("-7.25"));
  EXPECT_TRUE(d("60e-1") == Decimal(6));
}

TEST(NumberParser, DistancesAreExact) {
  const auto d = [](const char* t) { return *Decimal::parse(t); };
  const Decimal min_width = Decimal::power_of_ten(-8);
  EXPECT_TRUE(distance(d("1"), d("1.00000001")) == min_width) << "exactly 1e-8 apart as typed";
  EXPECT_TRUE(distance(d("1"), d("1.000000009")) < min_width);
  EXPECT_TRUE(distance(d("-1e-8"), d("0")) == min_width);
  // The two lie on either side of zero, so the distance is 0.5e-8 + 0.5e-8 = 1e-8.
  EXPECT_TRUE(distance(d("-0.5e-8"), d("0.5e-8")) == min_width);
  EXPECT_TRUE(distance(d("6"), d("0")) == Decimal(6));
  EXPECT_TRUE(distance(d("-8"), d("8")) == Decimal(16));
  EXPECT_DOUBLE_EQ(d("1.00000001").to_double(), 1.00000001);
}

}  // namespace
