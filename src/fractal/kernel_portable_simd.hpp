// The quick forms of the portable kernel, written once for any vector of
// doubles with fused multiply-add (V: AVX2 on x86-64, NEON on ARM64; see
// kernel_portable_avx2.cpp and kernel_portable_neon.cpp).
//
// Two tiers, each exact where it says it is sure, and the exact integer
// emulation (kernel_portable_ext.hpp) below them:
//
// The sure-or-not tier (quick_predictor, quick_corrector) computes the real
// value C of an expression to far better than the x87's precision and the
// double c next to it, and bounds by eps how far the x87's roundings to 64
// bits on the way (each within 2^-64 of its value) can move its result. When
// |C - c| + eps is below half the gap from c to its neighbours, the x87's
// extended result lies strictly inside the interval that rounds to c, so
// its store gives c whatever the intermediate roundings did. That fails
// about once in a thousand operations (the result within eps of a midpoint
// between doubles), for zero and tiny results, and for overflow and NaN.
// Where the steps p and h are powers of two, most expressions are settled
// before the bound is needed: a sum of terms within 2^9 of each other in
// size is exact in the x87 (exact_sum), and a tie is sure where every
// rounding before the last was exact.
//
// The careful tier follows every rounding: an 80-bit value is held as a pair
// (h, r) of doubles whose exact sum is the value; h carries the leading 53
// bits, r the rest. Each extended operation forms its exact result as
// s + t + w (two-product through FMA, two-sum), with s the nearest double,
// |t| <= half an ulp of s and w far below; the 64-bit rounding is then
// s + (t rounded to the 64-bit grid of s), which the magic-constant trick does
// with ties to even. The store to double is the double sum h + r, which
// rounds once more, as the x87 store does.
//
// A careful lane is "hard" when this shortcut cannot be sure: t so close to
// a midpoint of the grid that w may decide, s a power of two (the grid may be
// the finer one below), a product that underflowed, or a magnitude outside
// [2^-900, 2^900] (where error terms could underflow, values overflow, or a
// NaN or infinity is involved). A hard lane's step is done again by the
// exact integer emulation; that happens about once in 2^40 operations on
// ordinary values, on orbits that decay below 2^-450, and on the constructed
// hard cases.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fractal/escape_estimate.hpp"
#include "fractal/kernel.hpp"
#include "fractal/kernel_portable_ext.hpp"
#include "fractal/kernel_portable_vector.hpp"

namespace portable::simd {

// Whether d is a normal power of two (of either sign) above 2^-900: scaling
// by it is exact in the extended format and, above the subnormals, in double.
inline bool is_power_of_two(double d) {
  int exponent = 0;
  return std::frexp(d, &exponent) == (d < 0 ? -0.5 : 0.5) && std::fabs(d) >= 0x1p-900 &&
         std::isfinite(d);
}

template <class V>
struct Ops {
  using D = typename V::D;
  using M = typename V::M;

  struct Pair {
    D h, r;
  };

  // The error terms' sums and differences go to the multiply-add units
  // (V::add_on_fma), the others to the adders: the sums outnumber the
  // products three to one here, and the processor has as many units of
  // each kind.
  static inline void two_sum(D a, D b, D& s, D& t) {
    s = V::add(a, b);
    const D bb = V::sub(s, a);
    t = V::add_on_fma(V::sub_on_fma(a, V::sub_on_fma(s, bb)), V::sub(b, bb));
  }
  static inline void two_diff(D a, D b, D& s, D& t) {
    s = V::sub(a, b);
    const D bb = V::sub(s, a);
    t = V::sub_on_fma(V::sub_on_fma(a, V::sub_on_fma(s, bb)), V::add(b, bb));
  }

  // The 64-bit rounding of s + t + w as the part to add to s; see above.
  // kExact: w is known to be 0, the value s + t exactly.
  template <bool kExact>
  static inline D round64(D s, D t, D w, M& hard) {
    const D abs_s = V::abs(s);
    // 1.5 2^(E-11) has its last bit at 2^(E-63), the 64-bit grid of s; with
    // w = 0 the value is s + t and the trick's tie to even is the right one
    // (differences of doubles 12 binades apart tie often).
    const D magic = V::with_exponent_of(abs_s, -(int64_t{11} << 52) + (int64_t{1} << 51));
    const D r = V::sub(V::add(t, magic), magic);
    const M zero = V::eq(s, V::zero());
    M h = V::mor(V::not_le(abs_s, V::set1(0x1p900)),
                 V::andnot(zero, V::lt(abs_s, V::set1(0x1p-900))));
    if constexpr (kExact) {
      // Below a power of two the grid is twice as fine.
      h = V::mor(h, V::mand(V::no_fraction(s), V::ne(t, V::zero())));
    } else {
      const D half_q = V::with_exponent_of(abs_s, -(int64_t{64} << 52));
      const D margin = V::sub(half_q, V::abs(V::sub(t, r)));
      const D abs_w = V::abs(w);
      const M inexact = V::ne(w, V::zero());
      h = V::mor(h, V::mand(inexact, V::andnot(zero, V::not_gt(margin, V::add(abs_w, abs_w)))));
      h = V::mor(h, V::mand(V::no_fraction(s), V::mor(inexact, V::ne(t, V::zero()))));
    }
    hard = V::mor(hard, h);
    return V::select(zero, s, r);  // a zero keeps its sign: s + s
  }

  // R64(a b).
  static inline Pair product(D a, D b, M& hard) {
    const D h = V::mul(a, b);
    const D l = V::fms(a, b, h);
    const M underflow =
        V::mand(V::eq(h, V::zero()), V::mand(V::ne(a, V::zero()), V::ne(b, V::zero())));
    hard = V::mor(hard, underflow);
    return {h, round64<true>(h, l, V::zero(), hard)};
  }

  // R64(x + c) for a double x and an 80-bit c.
  static inline Pair sum(D x, Pair c, M& hard) {
    D s1, e1, u, w, s, t;
    two_sum(x, c.h, s1, e1);
    two_sum(e1, c.r, u, w);
    two_sum(s1, u, s, t);
    s = V::select(V::eq(s, V::zero()), s1, s);  // an exact zero has the sign of x + c
    return {s, round64<false>(s, t, w, hard)};
  }

  // R64(a c) for a double a and an 80-bit c.
  static inline Pair product(D a, Pair c, M& hard) {
    const D p1 = V::mul(a, c.h);
    const D q1 = V::fms(a, c.h, p1);
    const D p2 = V::mul(a, c.r);
    const D q2 = V::fms(a, c.r, p2);
    D u, w1, s, t;
    two_sum(q1, p2, u, w1);
    two_sum(p1, u, s, t);
    const M zero = V::eq(p1, V::zero());
    hard = V::mor(hard, V::mand(zero, V::mand(V::ne(a, V::zero()), V::ne(c.h, V::zero()))));
    s = V::select(zero, p1, s);
    return {s, round64<false>(s, t, V::add(w1, q2), hard)};
  }

  // R64(a + b) for 80-bit a and b.
  static inline Pair sum(Pair a, Pair b, M& hard) {
    D s1, e1, u1, w1, u, w2, s, t;
    two_sum(a.h, b.h, s1, e1);
    two_sum(a.r, b.r, u1, w1);
    two_sum(e1, u1, u, w2);
    two_sum(s1, u, s, t);
    s = V::select(V::eq(s, V::zero()), s1, s);
    return {s, round64<false>(s, t, V::add(w1, w2), hard)};
  }

  static inline D store(Pair p) { return V::add(p.h, p.r); }

  // x + p a.
  static inline D predictor(D x, D p, D a, M& hard) {
    return store(sum(x, product(p, a, hard), hard));
  }

  // x + h/2 ((e - ef) + a).
  static inline D corrector(D x, D half_h, D e, D ef, D a, M& hard) {
    D s, t;
    two_diff(e, ef, s, t);
    const Pair difference{s, round64<true>(s, t, V::zero(), hard)};
    const Pair with_a = sum(a, difference, hard);
    return store(sum(x, product(half_h, with_a, hard), hard));
  }

  // x^2 + y^2.
  static inline D distance(D x, D y, M& hard) {
    return store(sum(product(x, x, hard), product(y, y, hard), hard));
  }

  // One step of the map from (x, y), as x87::map_step without the squared
  // distance, every rounding followed.
  static inline void careful_step(D& x, D& y, D half_h, D p, M& hard) {
    const D xy = V::mul(x, y);
    const D a = V::sub(x, xy);
    const D b = V::sub(xy, y);
    const D e = predictor(x, p, a, hard);
    const D f = predictor(y, p, b, hard);
    const D ef = V::mul(e, f);
    const D new_x = corrector(x, half_h, e, ef, a, hard);
    const D new_y = corrector(y, half_h, ef, f, b, hard);
    x = new_x;
    y = new_y;
  }

  // The sure-or-not tier (see the top of this file).
  //
  // Half the smaller gap from c to a neighbour: |c| (1 - 2^-53) is in the
  // binade below exactly when |c| is a power of two, where the gap below is
  // half as wide. For zero, subnormal and tiny c the exponent arithmetic
  // gives 0 or a negative number.
  static inline D half_gap(D abs_c) {
    return V::with_exponent_of(V::mul(abs_c, V::set1(1.0 - 0x1p-53)), -(int64_t{53} << 52));
  }

  // The lanes where c is not surely the x87's result: the real value is
  // c + r, and the x87's result is within eps of it. eps is the bound on the
  // x87's roundings (2^-64 of the magnitudes it is made of, below) scaled by
  // kEpsScale, whose 2^-100 more covers the error of r (below 2^-103 of the
  // same magnitudes) and the roundings of eps itself (below 2^-113); the sum
  // |r| + eps rounds upwards at most to half when it is below half. A zero, subnormal or tiny c
  // (half_gap 0 or negative), an infinite or NaN c and a NaN r all fail the comparison.
  static constexpr double kEpsScale = 0x1p-64 + 0x1p-100;
  static inline M unsure(D abs_r, D eps, D half) { return V::not_lt(V::add(abs_r, eps), half); }

  // The lanes whose terms (the binades top and bottom of the largest and
  // the smallest of them, powers of two) are less than 2^9 apart, all at
  // least `lowest` and at most `highest`. When the terms of a sum are each a
  // double (after an exact scaling by a power of two) and the largest is less
  // than 2^9 times the smallest, every partial sum of at most four of them is
  // a multiple of the smallest one's last place (2^-52 of its binade) and
  // below 2^11 times the largest one's binade, so it fits in 64 bits: every
  // rounding of the x87 on the way is exact, its result is the real value,
  // and its store rounds that once, as an exact computation in double does.
  // With lowest >= 2^-900 nothing underflows, with highest <= 2^1000 nothing
  // overflows; zeros, subnormals (binade 0), infinities and NaNs (binade
  // infinity) fail.
  static inline M exact_sum(D top, D bottom, D lowest, D highest) {
    return V::mand(V::mand(V::le(top, V::mul(bottom, V::set1(0x1p9))), V::ge(bottom, lowest)),
                   V::le(top, highest));
  }

  // One more case of the predictor is sure (a "tie"): the real value
  // exactly halfway between two doubles (|r| = half, 54 significant bits)
  // while the rounding before the last was exact and r was computed exactly.
  // The x87 then holds the real value itself, and its store rounds the tie
  // to even, as c was rounded.
  //
  // x + p a. The x87 rounds P = R64(p a) and D = R64(x + P), so
  //   |D - (x + p a)| <= 2^-64 (|p a| + |x + P|) <= 2^-64 (|h| + |c|) (1 + 2^-52),
  // h = fl(p a); 2^-1000 covers the absolute errors of
  // products that underflow (below 2^-1074 each), which matter only when
  // c is near 2^-950, where half is at most a few times 2^-1000 anyway.
  // A tie is sure when p a is a double (l = 0, and h not so small that l
  // may have underflowed): then c = s and r = t exactly.
  // kTies: look at ties (with p no power of two, p a is seldom a double).
  template <bool kTies = true>
  static inline D quick_predictor(D x, D p, D a, M& hard) {
    const D h = V::mul(p, a);
    const D l = V::fms(p, a, h);  // p a = h + l
    D s, t;
    two_sum(x, h, s, t);  // x + h = s + t
    const D c = V::fma(p, a, x);
    const D r = V::add(V::sub(s, c), V::add(t, l));
    const D abs_c = V::abs(c);
    const D abs_h = V::abs(h);
    const D abs_r = V::abs(r);
    const D half = half_gap(abs_c);
    const D eps = V::fma(V::add(abs_h, abs_c), V::set1(kEpsScale), V::set1(0x1p-1000));
    M lanes = unsure(abs_r, eps, half);
    if constexpr (kTies) {
      const M tie = V::mand(V::mand(V::eq(abs_r, half), V::eq(l, V::zero())),
                            V::ge(abs_h, V::set1(0x1p-960)));
      lanes = V::andnot(tie, lanes);
    }
    hard = V::mor(hard, lanes);
    return c;
  }

  // x + p a for p a power of two: p a is a double, x + p a its sum rounded
  // once (fma), and `sure` the lanes where x and p a are less than 2^9 apart
  // (exact_sum); quick_predictor looks at the others.
  static inline D power_of_two_predictor(D x, D p, D a, M& sure) {
    const D bx = V::exponent_of(x);
    const D bh = V::exponent_of(V::mul(p, a));
    sure = exact_sum(V::max(bx, bh), V::min(bx, bh), V::set1(0x1p-900), V::set1(0x1p1000));
    return V::fma(p, a, x);
  }

  // x + h/2 ((e - ef) + a) as c + r exactly (up to the roundings of gl, ml
  // and lo, which the error bound below allows for), with the magnitudes
  // the bound is made of.
  struct CorrectorParts {
    D c, r, d, g;
  };
  static inline CorrectorParts corrector_parts(D x, D half_h, D e, D ef, D a) {
    D d, dt, g, gt, s, st;
    two_diff(e, ef, d, dt);         // e - ef = d + dt
    two_sum(d, a, g, gt);           // d + a = g + gt
    const D gl = V::add(gt, dt);    // (e - ef) + a = g + gl
    const D m = V::mul(half_h, g);  // h/2 (g + gl) = m + ml
    const D ml = V::fma(half_h, gl, V::fms(half_h, g, m));
    two_sum(x, m, s, st);         // x + m = s + st
    const D lo = V::add(st, ml);  // C = s + lo
    const D c = V::add(s, lo);
    return {c, V::add(V::sub(s, c), lo), d, g};
  }

  // The x87 rounds D1 = R64(e - ef), D2 = R64(D1 + a), D3 = R64(h/2 D2),
  // D4 = R64(x + D3); each rounding is within 2^-64 of its value, so with
  // A = |e - ef|, G = |e - ef + a| and C the real value
  //   |D4 - C| <= 2^-64 (|h/2| (A + 2 G) + |C|) (1 + 2^-60),
  // and A, G, |C| are |d|, |g|, |c| within a factor 1 + 2^-51; the same
  // 2^-1000 as the predictor's is added.
  static inline M corrector_unsure(const CorrectorParts& q, D abs_half_h) {
    const D abs_c = V::abs(q.c);
    const D abs_g = V::abs(q.g);
    const D size = V::fma(abs_half_h, V::add(V::add(V::abs(q.d), abs_g), abs_g), abs_c);
    const D eps = V::fma(size, V::set1(kEpsScale), V::set1(0x1p-1000));
    return unsure(V::abs(q.r), eps, half_gap(abs_c));
  }

  // With h/2 a power of two, C is the sum of four doubles, x and h/2 times
  // e, -ef and a: the lanes where exact_sum settles it (the binades compared
  // as those of x / (h/2), e, ef and a; lowest and highest from
  // exact_sum_range). There gl, ml and lo are exact as well, so c is C
  // rounded once.
  static inline M corrector_exact(D x, D inverse_half_h, D e, D ef, D a, D lowest, D highest) {
    const D be = V::exponent_of(e);
    const D bf = V::exponent_of(ef);
    const D ba = V::exponent_of(a);
    const D bx = V::mul(V::exponent_of(x), inverse_half_h);
    return exact_sum(V::max(V::max(be, bf), V::max(ba, bx)), V::min(V::min(be, bf), V::min(ba, bx)),
                     lowest, highest);
  }

  // The range for corrector_exact: 2^-900 and 2^1000 divided by |h/2| (the
  // scaled terms within exact_sum's range), but never 0 (a zero term must
  // fail) and never above 2^1000 (where the comparisons could overflow).
  static inline void exact_sum_range(D abs_half_h, D& lowest, D& highest) {
    lowest = V::max(V::div(V::set1(0x1p-900), abs_half_h), V::set1(0x1p-1022));
    highest = V::min(V::div(V::set1(0x1p1000), abs_half_h), V::set1(0x1p1000));
  }

  static inline D quick_corrector(D x, D half_h, D e, D ef, D a, M& hard) {
    const CorrectorParts q = corrector_parts(x, half_h, e, ef, a);
    hard = V::mor(hard, corrector_unsure(q, V::abs(half_h)));
    return q.c;
  }
};

// out[i] = the expression of the i-th inputs: by the quick tier where it is
// sure (unless careful_only), else by the careful one where that is, else by
// the exact emulation; returns how many lanes took the exact path.
template <class V, class Quick, class Careful, class Exact>
int batch(int n, double* out, Quick quick, Careful careful, Exact exact,
          bool careful_only = false) {
  constexpr int kW = V::kWidth;
  int hard_lanes = 0;
  for (int i = 0; i < n; i += kW) {
    alignas(64) double result[kW];
    typename V::M unsure = V::no_lanes();
    typename V::D value = V::zero();
    if (careful_only) {
      unsure = V::eq(value, value);
    } else {
      value = quick(i, unsure);
    }
    if (V::any(unsure)) {
      typename V::M hard = V::no_lanes();
      value = V::select(unsure, careful(i, hard), value);
      unsure = V::mand(unsure, hard);
    }
    V::store(result, value);
    const unsigned bits = V::lane_bits(unsure);
    for (int l = 0; l < kW && i + l < n; ++l) {
      if ((bits >> l & 1) != 0) {
        result[l] = exact(i + l);
        ++hard_lanes;
      }
      out[i + l] = result[l];
    }
  }
  return hard_lanes;
}

// Loads kW inputs from i on, zeros past n.
template <class V>
typename V::D load_part(const double* p, int i, int n) {
  alignas(64) double lanes[V::kWidth] = {};
  for (int l = 0; l < V::kWidth && i + l < n; ++l) lanes[l] = p[i + l];
  return V::load(lanes);
}

// out[i] = lo + (k_begin + i) d for i < n, rounded where the x87 rounds it.
template <class V>
void start_points(double lo, int32_t k_begin, double d, int32_t n, double* out) {
  using O = Ops<V>;
  using D = typename V::D;
  using M = typename V::M;
  constexpr int kW = V::kWidth;
  alignas(64) double first_k[kW];
  for (int l = 0; l < kW; ++l) first_k[l] = l;
  const D lanes_k = V::load(first_k);
  const D vlo = V::set1(lo);
  const D vd = V::set1(d);
  auto k_at = [&](int i) { return V::add(V::set1(static_cast<double>(k_begin + i)), lanes_k); };
  batch<V>(
      n, out, [&](int i, M& hard) -> D { return O::quick_predictor(vlo, k_at(i), vd, hard); },
      [&](int i, M& hard) -> D { return O::predictor(vlo, k_at(i), vd, hard); },
      [&](int i) { return exact_start(lo, k_begin + i, d); });
}

// A row piece by the stage-major schedule over kVectors vectors of lanes:
// each stage of the step is done for every vector before the next stage
// starts, so the processor always has independent work while one vector's
// long chain of dependent operations waits. A lane whose orbit has ended
// takes the next column; once no columns are left, the running lanes are
// moved together and the width shrinks.
//
// kPowerOfTwoP, kPowerOfTwoH: p, h/2 are powers of two, and the predictors,
// the correctors try exact_sum first (the common case of views like the
// default one, h = p = 1/2), the error bound only where that fails.
template <class V, int kVectors, bool kPowerOfTwoP, bool kPowerOfTwoH>
void row_with(const RenderView& view, int32_t j, int32_t k_begin, int32_t count, int16_t* out) {
  using O = Ops<V>;
  using D = typename V::D;
  using M = typename V::M;
  constexpr int kW = V::kWidth;
  constexpr int kLanes = kW * kVectors;
  // Steps left of an idle lane: never reached. An idle lane sits on the
  // fixed point (1, 1), where every expression is exact and sure.
  constexpr double kIdle = 1e300;
  if (count <= 0) return;
  const int16_t limit = view.iterations;

  struct alignas(64) Lanes {
    double x[2][kLanes];  // the point before a step and after it, in turn
    double y[2][kLanes];
    double a[kLanes];  // x - xy
    double b[kLanes];  // xy - y
    double e[kLanes];  // the predictors
    double f[kLanes];
    double ef[kLanes];
    double left[kLanes];  // steps still allowed
    double x0[kLanes];
    int32_t column[kLanes];  // index into out, -1 for an idle lane
  };
  Lanes s;
  int now = 0;  // s.x[now], s.y[now]: the current point

  const double y_start = exact_start(view.y_lo, j, view.dy);
  const D half_h = V::set1(view.half_h);
  const D abs_half_h = V::abs(half_h);
  const D inverse_half_h = V::set1(1.0 / view.half_h);
  D lowest, highest;
  O::exact_sum_range(abs_half_h, lowest, highest);
  const D p = V::set1(view.p);
  const D surely_inside = V::set1(kSurelyInside);
  const D one = V::set1(1.0);
  const D zero = V::zero();

  int width = static_cast<int>(std::min<int32_t>(kLanes, (count + kW - 1) / kW * kW));
  int32_t next = 0;
  int active = 0;
  // The starting points of the columns, by the quick tier a vector at a
  // time (the same expression as the predictor's: lo + k d).
  thread_local std::vector<double> starts;
  starts.resize(static_cast<size_t>(count));
  start_points<V>(view.x_lo, k_begin, view.dx, count, starts.data());
  auto take_next = [&](int l) {
    // A pixel on the line x = 0 has colour 0 whatever its orbit does (there
    // y may sit on a subnormal for good, which only the exact path steps).
    while (next < count && (starts[next] == 0.0 || limit < 1)) {
      out[next] = limit < 1 ? color_index_of(view, starts[next], 0.0, 1)  // no step at all
                            : color_index_of(view, 0.0, 0.0, 0);
      ++next;
    }
    if (next < count) {
      s.column[l] = next;
      s.x0[l] = starts[next];
      s.x[now][l] = starts[next];
      s.y[now][l] = y_start;
      s.left[l] = limit;
      ++next;
      ++active;
    } else {
      s.column[l] = -1;
      s.x0[l] = 0.0;
      s.x[now][l] = 1.0;
      s.y[now][l] = 1.0;
      s.left[l] = kIdle;
    }
  };
  for (int l = 0; l < width; ++l) take_next(l);

  while (active > 0) {
    const int vectors = width / kW;
    double* const x = s.x[now];
    double* const y = s.y[now];
    double* const new_x = s.x[1 - now];
    double* const new_y = s.y[1 - now];
    M hard[kVectors];
    // The products and the predictors.
    for (int q = 0; q < vectors; ++q) {
      const int o = q * kW;
      const D vx = V::load(x + o);
      const D vy = V::load(y + o);
      M h = V::no_lanes();
      const D xy = V::mul(vx, vy);
      const D a = V::sub(vx, xy);
      const D b = V::sub(xy, vy);
      D e, f;
      if constexpr (kPowerOfTwoP) {
        M sure_e, sure_f;
        e = O::power_of_two_predictor(vx, p, a, sure_e);
        f = O::power_of_two_predictor(vy, p, b, sure_f);
        if (!V::all(V::mand(sure_e, sure_f))) {
          M unsure_e = V::no_lanes(), unsure_f = V::no_lanes();
          O::quick_predictor(vx, p, a, unsure_e);
          O::quick_predictor(vy, p, b, unsure_f);
          h = V::mor(V::andnot(sure_e, unsure_e), V::andnot(sure_f, unsure_f));
        }
      } else {
        e = O::template quick_predictor<false>(vx, p, a, h);
        f = O::template quick_predictor<false>(vy, p, b, h);
      }
      V::store(s.a + o, a);
      V::store(s.b + o, b);
      V::store(s.e + o, e);
      V::store(s.f + o, f);
      V::store(s.ef + o, V::mul(e, f));
      hard[q] = h;
    }
    // The correctors, the step count and the escape estimate.
    M look = V::no_lanes();
    M any_hard = V::no_lanes();
    for (int q = 0; q < vectors; ++q) {
      const int o = q * kW;
      M h = hard[q];
      const D ef = V::load(s.ef + o);
      const D vx = V::load(x + o);
      const D vy = V::load(y + o);
      const D e = V::load(s.e + o);
      const D f = V::load(s.f + o);
      const D a = V::load(s.a + o);
      const D b = V::load(s.b + o);
      D nx, ny;
      if constexpr (kPowerOfTwoH) {
        const typename O::CorrectorParts qx = O::corrector_parts(vx, half_h, e, ef, a);
        const typename O::CorrectorParts qy = O::corrector_parts(vy, half_h, ef, f, b);
        const M sure_x = O::corrector_exact(vx, inverse_half_h, e, ef, a, lowest, highest);
        const M sure_y = O::corrector_exact(vy, inverse_half_h, ef, f, b, lowest, highest);
        if (!V::all(V::mand(sure_x, sure_y))) {
          h = V::mor(h, V::mor(V::andnot(sure_x, O::corrector_unsure(qx, abs_half_h)),
                               V::andnot(sure_y, O::corrector_unsure(qy, abs_half_h))));
        }
        nx = qx.c;
        ny = qy.c;
      } else {
        nx = O::quick_corrector(vx, half_h, e, ef, a, h);
        ny = O::quick_corrector(vy, half_h, ef, f, b, h);
      }
      V::store(new_x + o, nx);
      V::store(new_y + o, ny);
      const D left = V::sub(V::load(s.left + o), one);
      V::store(s.left + o, left);
      const D estimate = V::add(V::mul(nx, nx), V::mul(ny, ny));
      look = V::mor(look, V::mor(V::gt(estimate, surely_inside), V::not_gt(left, zero)));
      hard[q] = h;
      any_hard = V::mor(any_hard, h);
    }
    // The vectors with a lane the quick tier was not sure of take the step
    // again carefully, and the lanes still unsure exactly.
    if (V::any(any_hard)) {
      for (int q = 0; q < vectors; ++q) {
        if (!V::any(hard[q])) continue;
        const int o = q * kW;
        D nx = V::load(x + o);
        D ny = V::load(y + o);
        M h = V::no_lanes();
        O::careful_step(nx, ny, half_h, p, h);
        V::store(new_x + o, nx);
        V::store(new_y + o, ny);
        const unsigned bits = V::lane_bits(h);
        for (int i = 0; i < kW; ++i) {
          if ((bits >> i & 1) == 0) continue;
          double v = 0.0;
          new_x[o + i] = x[o + i];
          new_y[o + i] = y[o + i];
          exact_map_step(new_x[o + i], new_y[o + i], v, view.half_h, view.p);
        }
        nx = V::load(new_x + o);
        ny = V::load(new_y + o);
        const D estimate = V::add(V::mul(nx, nx), V::mul(ny, ny));
        look = V::mor(look, V::gt(estimate, surely_inside));
      }
    }
    now = 1 - now;
    if (!V::any(look)) continue;

    for (int q = 0; q < vectors; ++q) {
      const int o = q * kW;
      const D vx = V::load(s.x[now] + o);
      const D vy = V::load(s.y[now] + o);
      const D estimate = V::add(V::mul(vx, vx), V::mul(vy, vy));
      const D left = V::load(s.left + o);
      const M to_look = V::mor(V::gt(estimate, surely_inside), V::not_gt(left, zero));
      if (!V::any(to_look)) continue;
      // The squared distance: surely above 256 by the estimate alone, else
      // (close to 256, or at the limit) by the careful tier and the exact
      // emulation.
      alignas(64) double v[kW];
      M hard = V::no_lanes();
      const M escaped = V::gt(estimate, V::set1(kSurelyOutside));
      D distance = estimate;
      if (!V::all(V::mor(escaped, V::mnot(to_look)))) {
        distance = V::select(escaped, estimate, O::distance(vx, vy, hard));
      }
      V::store(v, distance);
      const unsigned exact = V::lane_bits(V::andnot(escaped, hard));
      const unsigned bits = V::lane_bits(to_look);
      for (int i = 0; i < kW; ++i) {
        const int l = o + i;
        if ((bits >> i & 1) == 0 || s.column[l] < 0) continue;
        if ((exact >> i & 1) != 0) v[i] = exact_distance(s.x[now][l], s.y[now][l]);
        int16_t steps = 0;
        if (v[i] > kEscapeRadiusSquared) {
          steps = static_cast<int16_t>(limit - static_cast<int32_t>(s.left[l]));
        } else if (s.left[l] <= 0.0) {
          steps = static_cast<int16_t>(limit + 1);
        } else {
          continue;
        }
        out[s.column[l]] = color_index_of(view, s.x0[l], v[i], steps);
        --active;
        take_next(l);
      }
    }
    if (next >= count && active <= width - kW) {
      // Move the running lanes to the front and drop the idle vectors.
      int kept = 0;
      for (int l = 0; l < width; ++l) {
        if (s.column[l] < 0) continue;
        s.column[kept] = s.column[l];
        s.x0[kept] = s.x0[l];
        s.x[now][kept] = s.x[now][l];
        s.y[now][kept] = s.y[now][l];
        s.left[kept] = s.left[l];
        ++kept;
      }
      width = (kept + kW - 1) / kW * kW;
      for (int l = kept; l < width; ++l) take_next(l);
    }
  }
}

template <class V, int kVectors>
void row(const RenderView& view, int32_t j, int32_t k_begin, int32_t count, int16_t* out) {
  const bool p2 = is_power_of_two(view.p);
  const bool h2 = is_power_of_two(view.half_h);
  if (p2 && h2) {
    row_with<V, kVectors, true, true>(view, j, k_begin, count, out);
  } else if (p2) {
    row_with<V, kVectors, true, false>(view, j, k_begin, count, out);
  } else if (h2) {
    row_with<V, kVectors, false, true>(view, j, k_begin, count, out);
  } else {
    row_with<V, kVectors, false, false>(view, j, k_begin, count, out);
  }
}

// One expression over arrays of inputs (see batch_avx2).
template <class V>
int batch_of(Expression what, const double* const* in, double* out, int n, bool careful_only) {
  using O = Ops<V>;
  using D = typename V::D;
  using M = typename V::M;
  auto arg = [&](int a, int i) { return load_part<V>(in[a], i, n); };
  // Each lane has steps of its own: the lanes whose step is a power of two
  // (as is_power_of_two says) are also tried the way the rows try them.
  auto power_of_two = [](D step) {
    const D size = V::abs(step);
    return V::mand(V::no_fraction(step),
                   V::mand(V::ge(size, V::set1(0x1p-900)), V::lt(size, V::set1(0x1p900))));
  };
  switch (what) {
    case Expression::kStart:
    case Expression::kPredictor:
      // lo + k d is x + p a with a whole-number p.
      return batch<V>(
          n, out,
          [&](int i, M& hard) -> D {
            const D x = arg(0, i), p = arg(1, i), a = arg(2, i);
            M sure = V::no_lanes(), unsure = V::no_lanes();
            O::power_of_two_predictor(x, p, a, sure);
            const D c = O::quick_predictor(x, p, a, unsure);
            hard = V::mor(hard, V::andnot(V::mand(power_of_two(p), sure), unsure));
            return c;
          },
          [&](int i, M& hard) -> D { return O::predictor(arg(0, i), arg(1, i), arg(2, i), hard); },
          [&](int i) {
            return what == Expression::kStart
                       ? exact_start(in[0][i], static_cast<int32_t>(in[1][i]), in[2][i])
                       : exact_predictor(in[0][i], in[1][i], in[2][i]);
          },
          careful_only);
    case Expression::kCorrector:
      return batch<V>(
          n, out,
          [&](int i, M& hard) -> D {
            const D x = arg(0, i), half_h = arg(1, i), e = arg(2, i), ef = arg(3, i), a = arg(4, i);
            D lowest, highest;
            O::exact_sum_range(V::abs(half_h), lowest, highest);
            const M sure =
                O::corrector_exact(x, V::div(V::set1(1.0), half_h), e, ef, a, lowest, highest);
            M unsure = V::no_lanes();
            const D c = O::quick_corrector(x, half_h, e, ef, a, unsure);
            hard = V::mor(hard, V::andnot(V::mand(power_of_two(half_h), sure), unsure));
            return c;
          },
          [&](int i, M& hard) -> D {
            return O::corrector(arg(0, i), arg(1, i), arg(2, i), arg(3, i), arg(4, i), hard);
          },
          [&](int i) { return exact_corrector(in[0][i], in[1][i], in[2][i], in[3][i], in[4][i]); },
          careful_only);
    case Expression::kDistance:
      return batch<V>(
          n, out, [&](int i, M& hard) -> D { return O::distance(arg(0, i), arg(1, i), hard); },
          [&](int i, M& hard) -> D { return O::distance(arg(0, i), arg(1, i), hard); },
          [&](int i) { return exact_distance(in[0][i], in[1][i]); }, careful_only);
  }
  return 0;
}

}  // namespace portable::simd
