// The extended-precision operations of the x87 kernel, emulated exactly with
// integers: a value is a 64-bit significand with an exponent of its own, so it
// has the 80-bit format's precision and (for everything a step of the map can
// produce) its range. Each operation rounds its exact result once to 64 bits,
// to nearest with ties to even, as the x87 does in its default precision; the
// store to double rounds a second time, subnormals and overflow included.
//
// This is the exact form every other portable kernel falls back to whenever a
// quick double-double evaluation cannot decide a rounding.
#pragma once

#include <cstdint>
#include <cstring>

namespace portable {

__extension__ typedef unsigned __int128 Uint128;

// A value of the 80-bit format (or a wider exponent): (-1)^negative * m * 2^e,
// m with its top bit set unless the value is zero.
struct Ext {
  enum Kind : uint8_t { kFinite, kInfinite, kNan };
  uint64_t m;
  int32_t e;
  bool negative;
  Kind kind;
};

inline Ext ext_from_double(double d) {
  uint64_t bits = 0;
  std::memcpy(&bits, &d, sizeof bits);
  Ext x{0, 0, (bits >> 63) != 0, Ext::kFinite};
  const int32_t field = static_cast<int32_t>((bits >> 52) & 0x7ff);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  if (field == 0x7ff) {
    x.kind = fraction == 0 ? Ext::kInfinite : Ext::kNan;
    return x;
  }
  if (field == 0) {
    if (fraction == 0) return x;  // a signed zero
    const int shift = __builtin_clzll(fraction);
    x.m = fraction << shift;
    x.e = -1074 - shift;
    return x;
  }
  x.m = (fraction | (uint64_t{1} << 52)) << 11;
  x.e = field - 1075 - 11;
  return x;
}

inline Ext ext_nan() { return Ext{0, 0, false, Ext::kNan}; }

// The exact value (-1)^negative * r * 2^e rounded to 64 bits; r > 0.
inline Ext ext_round(bool negative, Uint128 r, int32_t e) {
  const uint64_t high = static_cast<uint64_t>(r >> 64);
  const int bits = high != 0 ? 128 - __builtin_clzll(high)
                             : 64 - __builtin_clzll(static_cast<uint64_t>(r));
  Ext x{0, 0, negative, Ext::kFinite};
  if (bits <= 64) {
    x.m = static_cast<uint64_t>(r) << (64 - bits);
    x.e = e - (64 - bits);
    return x;
  }
  const int shift = bits - 64;
  uint64_t keep = static_cast<uint64_t>(r >> shift);
  const Uint128 rest = r & ((Uint128{1} << shift) - 1);
  const Uint128 half = Uint128{1} << (shift - 1);
  e += shift;
  if (rest > half || (rest == half && (keep & 1) != 0)) {
    ++keep;
    if (keep == 0) {  // carried into a new bit: 2^64
      keep = uint64_t{1} << 63;
      ++e;
    }
  }
  x.m = keep;
  x.e = e;
  return x;
}

inline Ext ext_mul(const Ext& a, const Ext& b) {
  const bool negative = a.negative != b.negative;
  if (a.kind == Ext::kNan || b.kind == Ext::kNan) return ext_nan();
  if (a.kind == Ext::kInfinite || b.kind == Ext::kInfinite) {
    const bool zero = (a.kind == Ext::kFinite && a.m == 0) || (b.kind == Ext::kFinite && b.m == 0);
    return zero ? ext_nan() : Ext{0, 0, negative, Ext::kInfinite};
  }
  if (a.m == 0 || b.m == 0) return Ext{0, 0, negative, Ext::kFinite};
  return ext_round(negative, static_cast<Uint128>(a.m) * b.m, a.e + b.e);
}

inline Ext ext_add(const Ext& a, const Ext& b) {
  if (a.kind == Ext::kNan || b.kind == Ext::kNan) return ext_nan();
  if (a.kind == Ext::kInfinite || b.kind == Ext::kInfinite) {
    if (a.kind == Ext::kInfinite && b.kind == Ext::kInfinite && a.negative != b.negative)
      return ext_nan();
    return a.kind == Ext::kInfinite ? a : b;
  }
  if (a.m == 0 && b.m == 0) return Ext{0, 0, a.negative && b.negative, Ext::kFinite};
  if (a.m == 0) return b;
  if (b.m == 0) return a;
  // big has the larger exponent; the other is shifted to its scale, the bits
  // shifted out kept as one sticky bit far below the rounding point.
  const bool a_big = a.e >= b.e;
  const Ext& big = a_big ? a : b;
  const Ext& small = a_big ? b : a;
  const int32_t d = big.e - small.e;
  const Uint128 top = static_cast<Uint128>(big.m) << 63;
  Uint128 low = static_cast<Uint128>(small.m) << 63;
  if (d >= 127) {
    low = 1;
  } else if (d > 0) {
    const bool lost = (low & ((Uint128{1} << d) - 1)) != 0;
    low = (low >> d) | static_cast<Uint128>(lost);
  }
  const int32_t e = big.e - 63;
  if (big.negative == small.negative) return ext_round(big.negative, top + low, e);
  if (top == low) return Ext{0, 0, false, Ext::kFinite};  // exact cancellation: +0
  if (top > low) return ext_round(big.negative, top - low, e);
  return ext_round(small.negative, low - top, e);
}

inline Ext ext_neg(Ext a) {
  a.negative = !a.negative;
  return a;
}

// The store to double: rounded to 53 bits, or to the subnormal grid below
// 2^-1022, or to infinity above the largest double.
inline double ext_to_double(const Ext& x) {
  if (x.kind == Ext::kNan) return __builtin_nan("");
  if (x.kind == Ext::kInfinite) return x.negative ? -__builtin_inf() : __builtin_inf();
  if (x.m == 0) return x.negative ? -0.0 : 0.0;
  const int32_t top = x.e + 63;                           // exponent of the leading bit
  const int32_t q = top - 52 > -1074 ? top - 52 : -1074;  // exponent of the last kept bit
  const int32_t shift = q - x.e;                          // at least 11
  uint64_t keep = 0;
  if (shift < 64) {
    keep = x.m >> shift;
    const uint64_t rest = x.m & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (keep & 1) != 0)) ++keep;
  } else if (shift == 64) {
    keep = x.m > (uint64_t{1} << 63) ? 1 : 0;  // above half the smallest step; a tie goes to 0
  }
  // keep <= 2^53; below 2^52 only on the subnormal grid (q = -1074), and
  // 2^53 carries into the next exponent.
  uint64_t bits = keep;
  if ((keep >> 52) != 0) {
    int32_t field = q + 1075;
    if ((keep >> 53) != 0) {
      keep >>= 1;
      ++field;
    }
    bits = field >= 0x7ff
               ? uint64_t{0x7ff} << 52
               : (static_cast<uint64_t>(field) << 52) | (keep & ((uint64_t{1} << 52) - 1));
  }
  if (x.negative) bits |= uint64_t{1} << 63;
  double d = 0;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// The four extended expressions of the kernel, each rounded where the x87
// kernel rounds it.

// lo + k d, the start point of column or row k.
inline double exact_start(double lo, int32_t k, double d) {
  return ext_to_double(ext_add(
      ext_from_double(lo), ext_mul(ext_from_double(static_cast<double>(k)), ext_from_double(d))));
}

// x + p a, the predictor.
inline double exact_predictor(double x, double p, double a) {
  return ext_to_double(
      ext_add(ext_from_double(x), ext_mul(ext_from_double(p), ext_from_double(a))));
}

// x + h/2 ((e - ef) + a), the corrector.
inline double exact_corrector(double x, double half_h, double e, double ef, double a) {
  const Ext difference = ext_add(ext_from_double(e), ext_neg(ext_from_double(ef)));
  const Ext sum = ext_add(difference, ext_from_double(a));
  return ext_to_double(ext_add(ext_from_double(x), ext_mul(ext_from_double(half_h), sum)));
}

// x^2 + y^2, the squared distance.
inline double exact_distance(double x, double y) {
  const Ext xx = ext_mul(ext_from_double(x), ext_from_double(x));
  const Ext yy = ext_mul(ext_from_double(y), ext_from_double(y));
  return ext_to_double(ext_add(xx, yy));
}

// One step of the map from (x, y), exactly as x87::map_step computes it:
// the kernel's scalar path, and the lanes the vector path cannot be sure of.
inline void exact_map_step(double& x, double& y, double& v, double half_h, double p) {
  const double xy = x * y;
  const double a = x - xy;
  const double b = xy - y;
  const double e = exact_predictor(x, p, a);
  const double f = exact_predictor(y, p, b);
  const double ef = e * f;
  const double new_x = exact_corrector(x, half_h, e, ef, a);
  const double new_y = exact_corrector(y, half_h, ef, f, b);
  v = exact_distance(new_x, new_y);
  x = new_x;
  y = new_y;
}

}  // namespace portable
