// Whole and decimal numbers of the options, checked exactly as typed.
#include "sys/number.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace sys {

namespace {

// Compares the char directly, so the locale plays no part and a negative char (a byte above 7Fh
// where char is signed) simply gives false, where std::isdigit needs an unsigned char value.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits only, at least one; the value when it is at most `max`.
std::optional<long long> digits_value(std::string_view digits, long long max) {
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_digit)) return std::nullopt;
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  if (digits.size() > 18) return std::nullopt;  // beyond any bound an option has
  long long v = 0;
  // At most 18 digits are left here, and 999999999999999999 fits a long long, so from_chars can
  // neither overflow nor stop early and its result needs no check.
  std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (v > max) return std::nullopt;
  return v;
}

// Exponents beyond this are refused: no option's range comes near them, and
// the exact arithmetic stays small.
constexpr int64_t kMaxExponent = 100000;

// Non-negative integers as decimal digit strings, most significant first.
std::string add_digits(const std::string& a, const std::string& b) {
  // Adds from the last digit to the first, collecting the sum backwards until the final reverse.
  std::string out;
  int carry = 0;
  // The carry keeps the loop going for one more digit when both numbers are used up: "95" and "7"
  // give 2, 0 and then 1, so "102".
  for (std::size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
    int d = carry;
    if (i < a.size()) d += a[a.size() - 1 - i] - '0';
    if (i < b.size()) d += b[b.size() - 1 - i] - '0';
    out.push_back(static_cast<char>('0' + d % 10));
    carry = d / 10;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

// a - b for a >= b.
std::string subtract_digits(const std::string& a, const std::string& b) {
  // Keeps the length of a, leading zeros included, so the caller has to strip them: "200" minus
  // "185" gives "015". The loop follows a's digits alone, so b must not be longer, and a >= b
  // ensures that no borrow is left at the end.
  std::string out;
  int borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    int d = a[a.size() - 1 - i] - '0' - borrow;
    if (i < b.size()) d -= b[b.size() - 1 - i] - '0';
    borrow = d < 0;
    if (d < 0) d += 10;
    out.push_back(static_cast<char>('0' + d));
  }
  std::reverse(out.begin(), out.end());
  return out;
}

// Compares digit strings of equal exponent (integers), ignoring leading zeros.
int compare_integers(std::string a, std::string b) {
  // For a string of zeros the search gives npos; the min turns that into the whole length, so zero
  // becomes the empty string.
  a.erase(0, std::min(a.find_first_not_of('0'), a.size()));
  b.erase(0, std::min(b.find_first_not_of('0'), b.size()));
  // Without leading zeros the longer number is the greater one, and at equal length the order of
  // the characters is the order of the numbers.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

std::optional<long long> parse_whole(std::string_view text, long long min, long long max) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A negative number is bounded by the size of min: with min -10, "-12" fails here as 12 > 10. A
  // lone sign or a second one fails too, since only digits may follow.
  const std::optional<long long> magnitude = digits_value(text, negative ? -min : max);
  if (!magnitude) return std::nullopt;
  const long long v = negative ? -*magnitude : *magnitude;
  // Still needed for the other end of the range: with min 1, "0" passes the magnitude check and is
  // refused here.
  if (v < min || v > max) return std::nullopt;
  return v;
}

// Zero is the lower bound by construction, as either sign is a non-digit to digits_value.
std::optional<long long> parse_unsigned(std::string_view text, long long max) {
  return digits_value(text, max);
}

Decimal::Decimal(long long whole) : negative_(whole < 0), text_(std::to_string(whole)) {
  // Negating after the conversion to unsigned gives the right magnitude even for the smallest long
  // long, whose negation does not fit the signed type.
  digits_ = std::to_string(whole < 0 ? -static_cast<unsigned long long>(whole)
                                     : static_cast<unsigned long long>(whole));
  if (digits_ == "0") digits_.clear();
  // Moves trailing zeros into the exponent, as the class requires of digits_: -1200 is stored as
  // "12" with exponent 2.
  while (!digits_.empty() && digits_.back() == '0') {
    digits_.pop_back();
    ++exponent_;
  }
}

// Traced on "-12.50e3": the digits are 1250 with 2 after the point, so the exponent is 3 - 2 = 1;
// dropping the trailing zero leaves "125" with exponent 2, which is 12500, negative.
std::optional<Decimal> Decimal::parse(std::string_view text) {
  Decimal d;
  d.text_ = std::string(text);
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) d.negative_ = text[i++] == '-';
  std::string digits;
  int64_t fraction = 0;
  bool point = false;
  // A second point, or any other character, ends the loop and is refused below unless it begins an
  // exponent.
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (is_digit(c)) {
      digits.push_back(c);
      if (point) ++fraction;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // Makes "5." and ".5" valid but refuses "." and "e3".
  if (digits.empty()) return std::nullopt;
  int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    // An "e" with nothing behind it is refused here, because parse_whole wants at least one digit.
    const std::optional<long long> e = parse_whole(text.substr(i + 1), -kMaxExponent, kMaxExponent);
    if (!e) return std::nullopt;
    exponent = *e;
    i = text.size();
  }
  if (i != text.size()) return std::nullopt;
  // Bounds the exponent from below as well, which limits the zeros that distance() has to append.
  if (fraction > kMaxExponent) return std::nullopt;
  d.exponent_ = exponent - fraction;
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++d.exponent_;
  }
  d.digits_ = std::move(digits);
  // Zero has one form, no digits and exponent 0, however it was typed ("0.00", "0e9").
  if (d.digits_.empty()) d.exponent_ = 0;
  return d;
}

// Rounds once, from the text, so whatever builds a Decimal must keep text_ equal in value to its
// digits and exponent.
double Decimal::to_double() const { return std::strtod(text_.c_str(), nullptr); }

int compare(const Decimal& a, const Decimal& b) {
  const bool a_zero = a.digits_.empty();
  const bool b_zero = b.digits_.empty();
  // Zero gets sign 0 whatever negative_ says, so "-0" equals "0".
  const int a_sign = a_zero ? 0 : a.negative_ ? -1 : 1;
  const int b_sign = b_zero ? 0 : b.negative_ ? -1 : 1;
  if (a_sign != b_sign) return a_sign < b_sign ? -1 : 1;
  if (a_sign == 0) return 0;
  // Same sign: compare the magnitudes by their leading digit's place first.
  int magnitude = 0;
  // The place of the leading digit, valid because digits_ has no leading zeros: "125" with
  // exponent 1 gives 4 (1250), "99" with exponent 1 gives 3 (990), so the first is larger.
  const int64_t a_top = static_cast<int64_t>(a.digits_.size()) + a.exponent_;
  const int64_t b_top = static_cast<int64_t>(b.digits_.size()) + b.exponent_;
  if (a_top != b_top) {
    magnitude = a_top < b_top ? -1 : 1;
  } else {
    const std::size_t n = std::max(a.digits_.size(), b.digits_.size());
    // With the leading digits in the same place, padding on the right lines up the rest: "12"
    // against "125" becomes "120" against "125".
    std::string x = a.digits_, y = b.digits_;
    x.resize(n, '0');
    y.resize(n, '0');
    const int c = x.compare(y);
    magnitude = c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  // The sign turns the order round for negative numbers: 3 is the larger magnitude, so -3 is less
  // than -2.
  return a_sign * magnitude;
}

Decimal distance(const Decimal& a, const Decimal& b) {
  // Both as integers over the smaller power of ten.
  const int64_t e = std::min(a.exponent_, b.exponent_);
  // For 1.5 ("15", exponent -1) and 20 ("2", exponent 1) the common exponent is -1, so x is "15"
  // and y "200"; their difference 185 means 18.5.
  const std::string x =
      a.digits_.empty() ? "0"
                        : a.digits_ + std::string(static_cast<std::size_t>(a.exponent_ - e), '0');
  const std::string y =
      b.digits_.empty() ? "0"
                        : b.digits_ + std::string(static_cast<std::size_t>(b.exponent_ - e), '0');
  const bool same_sign = a.negative_ == b.negative_ || a.digits_.empty() || b.digits_.empty();
  std::string sum;
  // Opposite signs lie on both sides of zero, so the magnitudes add up: from 3 to -2 is 5.
  if (!same_sign) {
    sum = add_digits(x, y);
  } else {
    // subtract_digits needs the larger number first.
    sum = compare_integers(x, y) >= 0 ? subtract_digits(x, y) : subtract_digits(y, x);
  }
  Decimal d;
  d.exponent_ = e;
  sum.erase(0, std::min(sum.find_first_not_of('0'), sum.size()));
  while (!sum.empty() && sum.back() == '0') {
    sum.pop_back();
    ++d.exponent_;
  }
  d.digits_ = std::move(sum);
  if (d.digits_.empty()) d.exponent_ = 0;
  // Nobody typed this number, so a text is made for to_double(): "185e-1" for 18.5. No sign is
  // needed, a distance being never negative.
  d.text_ = (d.digits_.empty() ? "0" : d.digits_) + "e" + std::to_string(d.exponent_);
  return d;
}

Decimal Decimal::power_of_ten(int n) {
  Decimal d;
  // Built piece by piece: GCC 12 warns falsely (-Wrestrict) on a literal
  // joined to a temporary string.
  d.digits_.assign(1, '1');
  // The single digit 1 already meets the rule of no outer zeros, so nothing has to be normalized.
  d.exponent_ = n;
  d.text_ = std::to_string(n);
  d.text_.insert(0, "1e", 2);
  return d;
}

}  // namespace sys
