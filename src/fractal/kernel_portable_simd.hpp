// The quick form of the portable kernel, written once for any vector of
// doubles with fused multiply-add (V: AVX2 on x86-64, NEON on ARM64; see
// kernel_portable_avx2.cpp and kernel_portable_neon.cpp).
//
// An 80-bit value is held as a pair (h, r) of doubles whose exact sum is the
// value; h carries the leading 53 bits, r the rest. Each extended operation
// forms its exact result as s + t + w (two-product through FMA, two-sum),
// with s the nearest double, |t| <= half an ulp of s and w far below; the
// 64-bit rounding is then s + (t rounded to the 64-bit grid of s), which the
// magic-constant trick does with ties to even. The store to double is the
// double sum h + r, which rounds once more, as the x87 store does.
//
// A lane is "hard" when this shortcut cannot be sure: t so close to a midpoint
// of the grid that w may decide, s a power of two (the grid may be the finer
// one below), a product that underflowed, or a magnitude
// outside [2^-900, 2^900] (where error terms could underflow, values overflow, or a
// NaN or infinity is involved). A hard lane's step is done again by the exact
// integer emulation (kernel_portable_ext.hpp); that happens about once in
// 2^40 operations on ordinary values, on orbits that decay below 2^-450, and
// on the constructed hard cases.
#pragma once

#include <cstdint>

#include "fractal/kernel.hpp"
#include "fractal/kernel_portable_ext.hpp"
#include "fractal/kernel_portable_vector.hpp"

namespace portable::simd {

template <class V>
struct Ops {
  using D = typename V::D;
  using M = typename V::M;

  struct Pair {
    D h, r;
  };

  static inline void two_sum(D a, D b, D& s, D& t) {
    s = V::add(a, b);
    const D bb = V::sub(s, a);
    t = V::add(V::sub(a, V::sub(s, bb)), V::sub(b, bb));
  }
  static inline void two_diff(D a, D b, D& s, D& t) {
    s = V::sub(a, b);
    const D bb = V::sub(s, a);
    t = V::sub(V::sub(a, V::sub(s, bb)), V::add(b, bb));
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

  // One step of the map, as x87::map_step.
  static inline void map_step(D& x, D& y, D& v, D half_h, D p, M& hard) {
    const D xy = V::mul(x, y);
    const D a = V::sub(x, xy);
    const D b = V::sub(xy, y);
    const D e = predictor(x, p, a, hard);
    const D f = predictor(y, p, b, hard);
    const D ef = V::mul(e, f);
    const D new_x = corrector(x, half_h, e, ef, a, hard);
    const D new_y = corrector(y, half_h, ef, f, b, hard);
    v = distance(new_x, new_y, hard);
    x = new_x;
    y = new_y;
  }
};

// N registers of V used as one vector of N * V::kWidth lanes: every
// operation is issued for all N back to back, so that N independent chains
// of the long dependent step overlap in the processor.
template <class V, int N>
struct Wide {
  struct D {
    typename V::D v[N];
  };
  struct M {
    typename V::M v[N];
  };
  static constexpr int kWidth = V::kWidth * N;

#define TORBANIX_WIDE_1(T, name, op)                    \
  static inline T name(D a) {                           \
    T r;                                                \
    for (int i = 0; i < N; ++i) r.v[i] = V::op(a.v[i]); \
    return r;                                           \
  }
#define TORBANIX_WIDE_2(T, A, name, op)                         \
  static inline T name(A a, A b) {                              \
    T r;                                                        \
    for (int i = 0; i < N; ++i) r.v[i] = V::op(a.v[i], b.v[i]); \
    return r;                                                   \
  }
  TORBANIX_WIDE_2(D, D, add, add)
  TORBANIX_WIDE_2(D, D, sub, sub)
  TORBANIX_WIDE_2(D, D, mul, mul)
  TORBANIX_WIDE_1(D, abs, abs)
  TORBANIX_WIDE_1(M, no_fraction, no_fraction)
  TORBANIX_WIDE_2(M, D, sign_differs, sign_differs)
  TORBANIX_WIDE_2(M, D, eq, eq)
  TORBANIX_WIDE_2(M, D, ne, ne)
  TORBANIX_WIDE_2(M, D, lt, lt)
  TORBANIX_WIDE_2(M, D, gt, gt)
  TORBANIX_WIDE_2(M, D, ge, ge)
  TORBANIX_WIDE_2(M, D, not_gt, not_gt)
  TORBANIX_WIDE_2(M, D, not_le, not_le)
  TORBANIX_WIDE_2(M, M, mor, mor)
  TORBANIX_WIDE_2(M, M, mand, mand)
  TORBANIX_WIDE_2(M, M, andnot, andnot)
#undef TORBANIX_WIDE_1
#undef TORBANIX_WIDE_2

  static inline D set1(double d) {
    D r;
    for (int i = 0; i < N; ++i) r.v[i] = V::set1(d);
    return r;
  }
  static inline D zero() { return set1(0.0); }
  static inline D load(const double* p) {
    D r;
    for (int i = 0; i < N; ++i) r.v[i] = V::load(p + i * V::kWidth);
    return r;
  }
  static inline void store(double* p, D a) {
    for (int i = 0; i < N; ++i) V::store(p + i * V::kWidth, a.v[i]);
  }
  static inline D fms(D a, D b, D c) {
    D r;
    for (int i = 0; i < N; ++i) r.v[i] = V::fms(a.v[i], b.v[i], c.v[i]);
    return r;
  }
  static inline D with_exponent_of(D a, int64_t offset) {
    D r;
    for (int i = 0; i < N; ++i) r.v[i] = V::with_exponent_of(a.v[i], offset);
    return r;
  }
  static inline D select(M m, D a, D b) {
    D r;
    for (int i = 0; i < N; ++i) r.v[i] = V::select(m.v[i], a.v[i], b.v[i]);
    return r;
  }
  static inline M no_lanes() {
    M r;
    for (int i = 0; i < N; ++i) r.v[i] = V::no_lanes();
    return r;
  }
  static inline bool any(M m) {
    typename V::M all = m.v[0];
    for (int i = 1; i < N; ++i) all = V::mor(all, m.v[i]);
    return V::any(all);
  }
  static inline unsigned lane_bits(M m) {
    unsigned bits = 0;
    for (int i = 0; i < N; ++i) bits |= V::lane_bits(m.v[i]) << (i * V::kWidth);
    return bits;
  }
};

// A row of orbits, V::kWidth * kVectors at a time: each lane keeps its own
// point and counter; a lane whose orbit ended takes the next column, and one
// with no column left idles at (0, 0).
template <class V, int kVectors>
void row(const RenderView& view, int32_t j, int32_t k_begin, int32_t count, int16_t* out) {
  using O = Ops<V>;
  using D = typename V::D;
  using M = typename V::M;
  constexpr int kW = V::kWidth;
  constexpr int kLanes = kW * kVectors;
  constexpr double kIdle = -1e300;  // the step count of an idle lane: never at the limit

  const double y_start = exact_start(view.y_lo, j, view.dy);
  const D half_h = V::set1(view.half_h);
  const D p = V::set1(view.p);
  const D limit = V::set1(static_cast<double>(view.iterations));
  const D radius = V::set1(kEscapeRadiusSquared);

  alignas(64) double x[kLanes], y[kLanes], v[kLanes], steps[kLanes];
  double x0[kLanes];
  int32_t column[kLanes];
  int32_t next = 0;
  int active = 0;

  auto take_next = [&](int l) {
    // A pixel on the line x = 0 has colour 0 whatever its orbit does (there
    // y may sit on a subnormal for good, which only the exact path steps).
    double start = next < count ? exact_start(view.x_lo, k_begin + next, view.dx) : 0.0;
    while (next < count && start == 0.0) {
      out[next] = color_index_of(view, 0.0, 0.0, 0);
      ++next;
      if (next < count) start = exact_start(view.x_lo, k_begin + next, view.dx);
    }
    if (next < count) {
      column[l] = next;
      x0[l] = start;
      x[l] = x0[l];
      y[l] = y_start;
      steps[l] = 0;
      ++next;
      ++active;
    } else {
      column[l] = -1;
      x[l] = 0.0;
      y[l] = 0.0;
      steps[l] = kIdle;
    }
    v[l] = 0.0;
  };
  for (int l = 0; l < kLanes; ++l) take_next(l);

  D vx[kVectors], vy[kVectors], vv[kVectors], vs[kVectors];
  for (int q = 0; q < kVectors; ++q) {
    vx[q] = V::load(x + q * kW);
    vy[q] = V::load(y + q * kW);
    vv[q] = V::load(v + q * kW);
    vs[q] = V::load(steps + q * kW);
  }
  const D one = V::set1(1.0);

  while (active > 0) {
    // The tests that come before each step of an orbit.
    for (int q = 0; q < kVectors; ++q) {
      const M done = V::mor(V::gt(vv[q], radius), V::ge(vs[q], limit));
      if (V::any(done)) {
        V::store(x + q * kW, vx[q]);
        V::store(y + q * kW, vy[q]);
        V::store(v + q * kW, vv[q]);
        V::store(steps + q * kW, vs[q]);
        for (int l = q * kW; l < (q + 1) * kW; ++l) {
          while (column[l] >= 0) {
            const int16_t i = static_cast<int16_t>(steps[l]);
            if (v[l] > kEscapeRadiusSquared) {
              out[column[l]] = color_index_of(view, x0[l], v[l], i);
            } else if (i >= view.iterations) {
              out[column[l]] = color_index_of(view, x0[l], v[l], static_cast<int16_t>(i + 1));
            } else {
              break;
            }
            --active;
            take_next(l);
          }
        }
        vx[q] = V::load(x + q * kW);
        vy[q] = V::load(y + q * kW);
        vv[q] = V::load(v + q * kW);
        vs[q] = V::load(steps + q * kW);
      }
    }
    if (active == 0) break;
    D old_x[kVectors], old_y[kVectors];
    M hard[kVectors];
    for (int q = 0; q < kVectors; ++q) {
      vs[q] = V::add(vs[q], one);
      old_x[q] = vx[q];
      old_y[q] = vy[q];
      hard[q] = V::no_lanes();
      O::map_step(vx[q], vy[q], vv[q], half_h, p, hard[q]);
    }
    for (int q = 0; q < kVectors; ++q) {
      if (!V::any(hard[q])) continue;
      alignas(64) double ox[kW], oy[kW], nx[kW], ny[kW], nv[kW];
      V::store(ox, old_x[q]);
      V::store(oy, old_y[q]);
      V::store(nx, vx[q]);
      V::store(ny, vy[q]);
      V::store(nv, vv[q]);
      const unsigned bits = V::lane_bits(hard[q]);
      for (int i = 0; i < kW; ++i) {
        if ((bits >> i & 1) == 0) continue;
        nx[i] = ox[i];
        ny[i] = oy[i];
        exact_map_step(nx[i], ny[i], nv[i], view.half_h, view.p);
      }
      vx[q] = V::load(nx);
      vy[q] = V::load(ny);
      vv[q] = V::load(nv);
    }
  }
}

// out[i] = the expression of the i-th inputs, hard lanes by the exact
// emulation; returns how many lanes were hard.
template <class V, class Quick, class Exact>
int batch(int n, double* out, Quick quick, Exact exact) {
  constexpr int kW = V::kWidth;
  int hard_lanes = 0;
  for (int i = 0; i < n; i += kW) {
    alignas(64) double result[kW];
    typename V::M hard = V::no_lanes();
    V::store(result, quick(i, hard));
    const unsigned bits = V::lane_bits(hard);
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

// One expression over arrays of inputs (see batch_avx2).
template <class V>
int batch_of(Expression what, const double* const* in, double* out, int n) {
  using O = Ops<V>;
  using D = typename V::D;
  using M = typename V::M;
  auto arg = [&](int a, int i) { return load_part<V>(in[a], i, n); };
  switch (what) {
    case Expression::kStart:
    case Expression::kPredictor:
      // lo + k d is x + p a with a whole-number p.
      return batch<V>(
          n, out,
          [&](int i, M& hard) -> D { return O::predictor(arg(0, i), arg(1, i), arg(2, i), hard); },
          [&](int i) {
            return what == Expression::kStart
                       ? exact_start(in[0][i], static_cast<int32_t>(in[1][i]), in[2][i])
                       : exact_predictor(in[0][i], in[1][i], in[2][i]);
          });
    case Expression::kCorrector:
      return batch<V>(
          n, out,
          [&](int i, M& hard) -> D {
            return O::corrector(arg(0, i), arg(1, i), arg(2, i), arg(3, i), arg(4, i), hard);
          },
          [&](int i) { return exact_corrector(in[0][i], in[1][i], in[2][i], in[3][i], in[4][i]); });
    case Expression::kDistance:
      return batch<V>(
          n, out, [&](int i, M& hard) -> D { return O::distance(arg(0, i), arg(1, i), hard); },
          [&](int i) { return exact_distance(in[0][i], in[1][i]); });
  }
  return 0;
}

}  // namespace portable::simd
