// The one number parser of every option (the host options and `render`).
// Whole numbers: decimal digits, an optional sign, leading zeros allowed,
// nothing else. Decimal numbers: kept as typed (digits and a power of ten), so
// ranges and differences are checked exactly, on the number the user wrote,
// before it is rounded to a double.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sys {

// A whole number from `min` to `max`; nullopt when the text is anything else
// or the number lies outside (however many digits it has).
std::optional<long long> parse_whole(std::string_view text, long long min, long long max);

// Digits only: no sign, as in the two halves of "--size=WxH".
std::optional<long long> parse_unsigned(std::string_view text, long long max);

// A decimal number: optional sign, digits with at most one point (at least one
// digit), an optional exponent ("e" or "E", optional sign, digits). No
// hexadecimal, infinities or NaN, no spaces.
class Decimal {
 public:
  static std::optional<Decimal> parse(std::string_view text);
  explicit Decimal(long long whole = 0);

  // The nearest double (0 or an infinity when out of the double's reach).
  double to_double() const;

  // -1, 0 or 1 as a is less than, equal to or greater than b, exactly.
  friend int compare(const Decimal& a, const Decimal& b);
  friend bool operator<(const Decimal& a, const Decimal& b) { return compare(a, b) < 0; }
  friend bool operator<=(const Decimal& a, const Decimal& b) { return compare(a, b) <= 0; }
  friend bool operator>(const Decimal& a, const Decimal& b) { return compare(a, b) > 0; }
  friend bool operator>=(const Decimal& a, const Decimal& b) { return compare(a, b) >= 0; }
  friend bool operator==(const Decimal& a, const Decimal& b) { return compare(a, b) == 0; }

  // |a - b|, exactly.
  friend Decimal distance(const Decimal& a, const Decimal& b);
  // 10 to the power `n`.
  static Decimal power_of_ten(int n);

  const std::string& text() const { return text_; }

 private:
  bool negative_ = false;
  std::string digits_;    // no leading or trailing zeros; empty for zero
  int64_t exponent_ = 0;  // the value is digits_ times 10^exponent_
  std::string text_;      // as typed, for to_double and messages
};

}  // namespace sys
