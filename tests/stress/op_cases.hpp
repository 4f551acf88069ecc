// Seeded random inputs for the extended expressions of the kernel, mixed to
// reach what uniform doubles almost never do: ties at the 64th and the 53rd
// bit (values with few significant bits), cancellation (one term made close
// to minus the other), subnormal and zero results, and the largest and
// smallest exponents.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace op_cases {

// The four expressions, in the order the stress command lists them.
enum class Op { kStart, kPredictor, kCorrector, kDistance };
inline constexpr Op kOps[] = {Op::kStart, Op::kPredictor, Op::kCorrector, Op::kDistance};
inline const char* op_name(Op op) {
  switch (op) {
    case Op::kStart: return "start";
    case Op::kPredictor: return "predictor";
    case Op::kCorrector: return "corrector";
    case Op::kDistance: return "distance";
  }
  return "?";
}

// The inputs of one case; start uses lo = x, k, d = p; distance uses x, y = a.
struct Case {
  double x, p, e, ef, a;
  int32_t k;
};

class Generator {
 public:
  explicit Generator(uint64_t seed)
      : state_(seed * 0x9e3779b97f4a7c15ULL + 0x2545f4914f6cdd1dULL) {}

  uint64_t bits() {  // splitmix64
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  uint32_t below(uint32_t n) { return static_cast<uint32_t>((bits() >> 32) * n >> 32); }

  // A double of one of several kinds, with a binary exponent near `scale`
  // where the kind has one.
  double value(int scale) {
    const uint64_t sign = (bits() & 1) << 63;
    switch (below(10)) {
      case 0: return from_bits(bits());  // anything, NaN and infinity included
      case 1:
        return from_bits(
            sign | ((bits() & ~(uint64_t{1} << 63)) % (uint64_t{0x7ff} << 52)));  // any finite
      case 2:
      case 3: return near(sign, scale);
      case 4:
      case 5: {  // few significant bits: products and sums fall on ties
        uint64_t m = 0;
        for (uint32_t n = below(4); n > 0; --n) m |= uint64_t{1} << below(52);
        if (below(4) == 0) m |= (uint64_t{1} << 52) - (uint64_t{1} << below(52));  // a run of ones
        return with_exponent(sign, scale + static_cast<int>(below(17)) - 8, m);
      }
      case 6: {
        const uint64_t fraction = bits();
        return with_exponent(sign, -1074 + static_cast<int>(below(120)),
                             fraction);  // subnormal and near
      }
      case 7: {
        const uint64_t fraction = bits();
        return with_exponent(sign, 1023 - static_cast<int>(below(60)), fraction);  // near overflow
      }
      case 8: {
        static constexpr double kSpecial[] = {0.0,
                                              1.0,
                                              0.5,
                                              2.0,
                                              std::numeric_limits<double>::denorm_min(),
                                              std::numeric_limits<double>::min(),
                                              std::numeric_limits<double>::max(),
                                              std::numeric_limits<double>::epsilon(),
                                              1.0 + std::numeric_limits<double>::epsilon(),
                                              1.0 - std::numeric_limits<double>::epsilon() / 2,
                                              std::numeric_limits<double>::infinity()};
        const double v = kSpecial[below(sizeof kSpecial / sizeof kSpecial[0])];
        return sign != 0 ? -v : v;
      }
      default: {
        const uint64_t fraction = bits();
        return with_exponent(sign, static_cast<int>(below(2098)) - 1074, fraction);  // any exponent
      }
    }
  }

  // A value close to -t: t itself, a few units of its last place away, or
  // with low bits changed, so that a sum with t cancels.
  double near_negative(double t) {
    if (!std::isfinite(t)) return value(0);
    uint64_t b = 0;
    std::memcpy(&b, &t, sizeof b);
    b ^= uint64_t{1} << 63;
    switch (below(3)) {
      case 0: break;
      case 1: b += below(9) - 4; break;
      default: {
        const uint64_t low = bits();
        b ^= low & ((uint64_t{1} << below(40)) - 1);
        break;
      }
    }
    return from_bits(b);
  }

  // A value of the kind the map's orbits hold: a full significand, the
  // exponent within 8 of scale.
  double ordinary(int scale) {
    const uint64_t sign = (bits() & 1) << 63;
    return near(sign, scale);
  }

  // A full significand with the exponent within 8 of scale. Each draw in a
  // statement of its own: the order in which a compiler evaluates the
  // arguments of a call is its own, and every build must draw the same cases.
  double near(uint64_t sign, int scale) {
    const uint64_t fraction = bits();
    return with_exponent(sign, scale + static_cast<int>(below(17)) - 8, fraction);
  }

  Case next(Op op) {
    Case c{};
    const int scale = static_cast<int>(below(9)) - 4;  // the map's values are near 1
    // Half the cases are of ordinary values only, which the quick forms
    // decide themselves; the others mix every kind.
    const bool plain = below(2) == 0;
    auto pick = [&](int sc) { return plain ? ordinary(sc) : value(sc); };
    c.x = pick(scale);
    c.p = pick(below(2) == 0 ? 0 : scale);
    c.e = pick(scale);
    c.ef = pick(scale);
    c.a = pick(scale);
    c.k = below(4) == 0 ? static_cast<int32_t>(bits()) : static_cast<int32_t>(below(16385));
    // Steps that are powers of two (as h = p = 1/2 are) make every rounding
    // of ordinary values exact now and then, and their results ties.
    if (below(4) == 0) {
      const int exponent = below(8) == 0 ? static_cast<int>(below(2098)) - 1074
                                         : -static_cast<int>(below(8));
      c.p = std::ldexp(below(8) == 0 ? -1.0 : 1.0, exponent);
    }
    switch (op) {
      case Op::kStart:
        if (below(3) == 0) c.x = near_negative(static_cast<double>(c.k) * c.p);
        break;
      case Op::kPredictor:
        if (below(3) == 0) c.x = near_negative(c.p * c.a);
        break;
      case Op::kCorrector:
        if (below(3) == 0) c.ef = near_negative(-c.e);
        if (below(3) == 0) c.a = near_negative(c.e - c.ef);
        if (below(3) == 0) c.x = near_negative(c.p * ((c.e - c.ef) + c.a));
        break;
      case Op::kDistance:
        // y at about 2^-32 of x makes y^2 fall on x^2's 64th bit.
        if (below(3) == 0 && std::isnormal(c.x) && std::isnormal(c.a))
          c.a = std::ldexp(c.a, std::ilogb(c.x) - 32 - std::ilogb(c.a));
        if (below(4) == 0) c.a = c.x;
        break;
    }
    return c;
  }

 private:
  static double from_bits(uint64_t b) {
    double d = 0;
    std::memcpy(&d, &b, sizeof d);
    return d;
  }
  // sign | 2^exponent * (1 + fraction / 2^52), or on the subnormal grid.
  static double with_exponent(uint64_t sign, int exponent, uint64_t fraction) {
    fraction &= (uint64_t{1} << 52) - 1;
    if (exponent < -1022) {
      const int shift = -1022 - exponent;
      if (shift > 52) return from_bits(sign);
      return from_bits(sign | (((uint64_t{1} << 52) | fraction) >> shift));
    }
    return from_bits(sign | (static_cast<uint64_t>(exponent + 1023) << 52) | fraction);
  }

  uint64_t state_;
};

// Case n of an expression in a run of that seed, each from its own seed, so
// that a mismatch is found again by number (and every build draws the same).
inline Case case_number(uint64_t seed, Op op, uint64_t n) {
  Generator g(seed * 0x100000000ULL * 4 + n * 4 + static_cast<uint64_t>(op));
  return g.next(op);
}

}  // namespace op_cases
