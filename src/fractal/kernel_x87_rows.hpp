// The x87 kernel's rows: one step of the map in long double and the
// stage-major schedule of a row piece at a given number of lanes. The kernel
// uses one width (kernel_x87.cpp); the benchmarks measure others.
// Every file including this one is built with -ffp-contract=off.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fractal/kernel_x87.hpp"
#include "fractal/kernel_x87_escape.hpp"

namespace x87 {

// One step of the map from (x, y); leaves the new point and its squared
// distance v.
inline void map_step(double& x, double& y, double& v, long double half_h, long double p) {
  const double xy = x * y;
  const double a = x - xy;
  const double b = xy - y;
  const double e = static_cast<double>(x + p * a);
  const double f = static_cast<double>(y + p * b);
  const double ef = e * f;
  const double new_x = static_cast<double>(x + half_h * ((static_cast<long double>(e) - ef) + a));
  const double new_y = static_cast<double>(y + half_h * ((static_cast<long double>(ef) - f) + b));
  v = static_cast<double>(static_cast<long double>(new_x) * new_x +
                          static_cast<long double>(new_y) * new_y);
  x = new_x;
  y = new_y;
}

// The stage-major schedule. One lane's step is a chain of dependent
// operations far longer than the x87 unit's issue rate (SSE products, x87 sums
// at several cycles each, stores and reloads between them), and the
// processor's scheduler holds only a few such chains. So the step is done in
// two passes over all lanes, the predictors and then the correctors: every
// x87 operation is then ready when issued and the x87 pipe stays busy. The
// double-precision work rides along in the corrector pass, where it overlaps
// the x87 chains instead of taking passes of its own: each pair's product ef
// right before its correctors, and, a few lanes behind, the next step's xy
// stage and the escape estimate of the points just made. Lanes live in
// arrays, one array per quantity.
template <int kLanes>
struct alignas(64) StageLanes {
  double x[kLanes];
  double y[kLanes];
  double a[kLanes];  // x - xy of the current point
  double b[kLanes];  // xy - y
  double e[kLanes];  // predictor, rounded to double
  double f[kLanes];
  double x0[kLanes];
  int64_t start[kLanes];   // the row's step count when the orbit began; huge if idle
  int32_t column[kLanes];  // index into out, -1 for an idle lane
};

// The x87 stages, written out because the compiler, given the long double
// expressions, keeps the constant in a stack register and copies it (FLD
// ST(i)) for every lane: an extra operation on the x87 pipe each time. Here
// every operand but the first comes straight from memory as a double (exact
// in the extended format), each lane's chain uses one stack register, and
// FSTP to a double is the rounding the step prescribes. The precision
// control is the extended one, as for every long double computation.
//
// e = double(x + p a), the sum and the product extended.
inline void predictor(double& e, const double& a, const double& p, const double& x) {
  asm("fldl %1\n\t"
      "fmull %2\n\t"
      "faddl %3\n\t"
      "fstpl %0"
      : "=m"(e)
      : "m"(a), "m"(p), "m"(x)
      : "st");
}

// new = double(base + half_h ((s - t) + c)), every operation extended.
inline void corrector(double& out, const double& s, const double& t, const double& c,
                      const double& half_h, const double& base) {
  asm("fldl %1\n\t"
      "fsubl %2\n\t"
      "faddl %3\n\t"
      "fmull %4\n\t"
      "faddl %5\n\t"
      "fstpl %0"
      : "=m"(out)
      : "m"(s), "m"(t), "m"(c), "m"(half_h), "m"(base)
      : "st");
}

// The double stage of a step from the point of lanes l and l + 1: a = x - xy
// and b = xy - y for the next predictors, and a bit (at l and l + 1) for each
// lane whose estimated squared distance is not surely inside. x and y are
// loaded lane by lane: the x87 stores that made them are 8 bytes each, and a
// 16-byte load across two of them would wait for both to retire.
inline __m128d load_pair(const double* lanes) {
  __m128d pair = _mm_load_sd(lanes);
  asm("" : "+x"(pair));  // else the compiler makes the two loads one
  return _mm_loadh_pd(pair, lanes + 1);
}

template <int kLanes>
inline uint64_t double_stage(StageLanes<kLanes>& s, int l) {
  const __m128d x = load_pair(&s.x[l]);
  const __m128d y = load_pair(&s.y[l]);
  const __m128d xy = _mm_mul_pd(x, y);
  _mm_store_pd(&s.a[l], _mm_sub_pd(x, xy));
  _mm_store_pd(&s.b[l], _mm_sub_pd(xy, y));
  // estimated_squared_distance, two lanes
  const __m128d estimate = _mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(y, y));
  const int far = _mm_movemask_pd(_mm_cmpgt_pd(estimate, _mm_set1_pd(kSurelyInside)));
  return static_cast<uint64_t>(far) << l;
}

// How many lanes the double stage runs behind the correctors: far enough
// that their results are mostly there (2, 4, 6, 12 and 16 measured slower).
constexpr int kDoubleStageLag = 8;

// The predictors of one step for lanes 0 .. width - 1: e and f from the
// point and its a and b; the point itself stays as it is.
template <int kLanes>
inline void predict_lanes(StageLanes<kLanes>& s, int width, const double& p) {
  for (int l = 0; l < width; ++l) {
    predictor(s.e[l], s.a[l], p, s.x[l]);
    predictor(s.f[l], s.b[l], p, s.y[l]);
  }
}

// The rest of the step for lanes 0 .. width - 1 (a multiple of 4): the new
// points and their double stage; returns a bit for each lane whose estimate
// is not surely inside.
template <int kLanes>
inline uint64_t correct_lanes(StageLanes<kLanes>& s, int width, const double& half_h) {
  uint64_t far = 0;
  for (int l = 0; l < width; l += 2) {
    alignas(16) double ef[2];
    _mm_store_pd(ef, _mm_mul_pd(_mm_load_pd(&s.e[l]), _mm_load_pd(&s.f[l])));
    // new x and new y go straight over x and y: each reads them before
    // its final store.
    corrector(s.x[l], s.e[l], ef[0], s.a[l], half_h, s.x[l]);
    corrector(s.y[l], ef[0], s.f[l], s.b[l], half_h, s.y[l]);
    corrector(s.x[l + 1], s.e[l + 1], ef[1], s.a[l + 1], half_h, s.x[l + 1]);
    corrector(s.y[l + 1], ef[1], s.f[l + 1], s.b[l + 1], half_h, s.y[l + 1]);
    if (l >= kDoubleStageLag) far |= double_stage(s, l - kDoubleStageLag);
  }
  for (int l = std::max(0, width - kDoubleStageLag); l < width; l += 2) far |= double_stage(s, l);
  return far;
}

constexpr int64_t kIdle = INT64_MAX / 2;  // start of an idle lane: its limit never comes

// The pixels of a row piece in the order the lanes take them: the columns
// k_begin .. k_begin + count - 1 of rows[0], then of rows[1], ..., into out,
// row after row. A pixel on the line x = 0 is never handed out: its colour
// is 0 whatever its orbit does (there y sinks through the subnormals, slow
// steps, until the limit), written at once. Once *cancelled is set no more
// pixels are handed out.
class PiecePixels {
 public:
  PiecePixels(const RenderView& view, const int32_t* rows, int32_t row_count, int32_t k_begin,
              int32_t count, int16_t* out, const std::atomic<bool>* cancelled)
      : view_(view),
        rows_(rows),
        row_count_(row_count),
        k_begin_(k_begin),
        count_(count),
        total_(row_count * count),
        out_(out),
        cancelled_(cancelled),
        y_start_(x87::pixel_start_y(view, rows[0])) {}

  int32_t total() const { return total_; }
  bool used_up() const { return next_ >= total_; }

  // The next pixel's index into out and its starting point; false when
  // none is left.
  bool take(int32_t& index, double& x0, double& y0) {
    if (next_ < total_ && cancelled_ != nullptr && cancelled_->load(std::memory_order_relaxed))
      next_ = total_;
    for (; next_ < total_; advance()) {
      x0 = x87::pixel_start_x(view_, k_begin_ + next_k_);
      if (x0 != 0.0) {
        index = next_;
        y0 = y_start_;
        advance();
        return true;
      }
      out_[next_] = color_index_of(view_, 0.0, 0.0, 0);
    }
    return false;
  }

 private:
  void advance() {
    ++next_;
    if (++next_k_ == count_) {
      next_k_ = 0;
      if (++next_row_ < row_count_) y_start_ = x87::pixel_start_y(view_, rows_[next_row_]);
    }
  }

  const RenderView& view_;
  const int32_t* rows_;
  int32_t row_count_;
  int32_t k_begin_;
  int32_t count_;
  int32_t total_;
  int16_t* out_;
  const std::atomic<bool>* cancelled_;
  int32_t next_ = 0;  // out_[next_] is column next_k_ of row next_row_
  int32_t next_k_ = 0;
  int32_t next_row_ = 0;
  double y_start_;  // of row next_row_
};

// Row pieces by the stage-major schedule over kLanes lanes: the columns
// k_begin .. k_begin + count - 1 of rows[0], then of rows[1], ..., into out,
// row after row. A lane whose orbit has ended takes the next pixel, from the
// next row once a row's pixels are all taken, so the long orbits at the end
// of each row run beside each other; once no pixels are left, the running
// lanes are moved together and the width shrinks, so idle lanes cost nothing
// at the end. The piece counts its steps (n); a lane has made n - start
// steps, so the limit needs no counter per lane. Once *cancelled is set no
// more pixels are taken (the output is then incomplete).
template <int kLanes>
void rows_stages(const RenderView& view, const int32_t* rows, int32_t row_count, int32_t k_begin,
                 int32_t count, int16_t* out, const std::atomic<bool>* cancelled = nullptr) {
  static_assert(kLanes % 4 == 0 && kLanes <= 64);
  if (count <= 0 || row_count <= 0) return;
  const int16_t limit = view.iterations;
  if (limit < 1) {
    // No step at all: the plain loop says what that gives.
    for (int32_t r = 0; r < row_count; ++r) {
      for (int32_t n = 0; n < count; ++n)
        out[r * count + n] = x87::pixel_color_index(view, k_begin + n, rows[r]);
    }
    return;
  }
  PiecePixels pixels(view, rows, row_count, k_begin, count, out, cancelled);
  const double p = view.p;
  const double half_h = view.half_h;

  StageLanes<kLanes> s;
  int width = static_cast<int>(std::min<int32_t>(kLanes, (pixels.total() + 3) / 4 * 4));
  int active = 0;
  int64_t n = 0;             // steps made by the piece
  int64_t first_start = 0;   // the smallest start of a running lane
  bool first_ended = false;  // a lane with that start has ended

  // Gives lane l the next pixel, or parks it.
  auto take_next = [&](int l) {
    if (pixels.take(s.column[l], s.x0[l], s.y[l])) {
      s.x[l] = s.x0[l];
      s.start[l] = n;
      ++active;
    } else {
      s.column[l] = -1;
      s.x0[l] = 0.0;
      s.x[l] = 0.0;  // the fixed point (0, 0): it stays there
      s.y[l] = 0.0;
      s.start[l] = kIdle;
    }
    const double xy = s.x[l] * s.y[l];
    s.a[l] = s.x[l] - xy;
    s.b[l] = xy - s.y[l];
  };
  // take_next inside the loop, where the lane's predictors are made already
  auto renew = [&](int l) {
    take_next(l);
    predictor(s.e[l], s.a[l], p, s.x[l]);
    predictor(s.f[l], s.b[l], p, s.y[l]);
  };
  // The end of lane l's orbit: its colour and the next pixel.
  auto finish = [&](int l, double v, int16_t i) {
    out[s.column[l]] = color_index_of(view, s.x0[l], v, i);
    --active;
    first_ended |= s.start[l] == first_start;
    renew(l);
  };
  for (int l = 0; l < width; ++l) take_next(l);
  if (active == 0) return;  // cancelled before the first pixel

  // The tests after a step come after the next step's predictors: those
  // only write e and f, so the point they test is still there, and the
  // branch on the tests, which waits for the last lanes' correctors, is
  // settled while the predictors keep the x87 pipe busy (when it goes the
  // rarer way, little work behind it is thrown away). A lane that ends
  // takes a new point, whose predictors are made again.
  predict_lanes(s, width, p);
  for (;;) {
    uint64_t far = correct_lanes(s, width, half_h);
    ++n;
    const bool at_limit = n - first_start >= limit;
    predict_lanes(s, width, p);
    if (far == 0 && !at_limit) continue;
    // Lanes whose estimate is not surely inside: above kSurelyOutside the
    // orbit has escaped (and its colour asks no more of v than v > 256);
    // below it the exact squared distance decides.
    bool changed = false;
    for (; far != 0; far &= far - 1) {
      const int l = __builtin_ctzll(far);
      if (s.column[l] < 0) continue;
      double v = estimated_squared_distance(s.x[l], s.y[l]);
      if (!(v > kSurelyOutside)) {
        v = squared_distance(s.x[l], s.y[l]);
        if (!(v > kEscapeRadiusSquared)) continue;
      }
      finish(l, v, static_cast<int16_t>(n - s.start[l]));
      changed = true;
    }
    if (at_limit) {
      for (int l = 0; l < width; ++l) {
        if (s.column[l] < 0 || n - s.start[l] < limit) continue;
        finish(l, squared_distance(s.x[l], s.y[l]), static_cast<int16_t>(limit + 1));
        changed = true;
      }
    }
    if (!changed) continue;
    if (active == 0) break;
    if (pixels.used_up() && active <= width - 4) {
      // Move the running lanes to the front and drop the idle groups.
      int kept = 0;
      for (int l = 0; l < width; ++l) {
        if (s.column[l] < 0) continue;
        s.column[kept] = s.column[l];
        s.x0[kept] = s.x0[l];
        s.x[kept] = s.x[l];
        s.y[kept] = s.y[l];
        s.a[kept] = s.a[l];
        s.b[kept] = s.b[l];
        s.e[kept] = s.e[l];
        s.f[kept] = s.f[l];
        s.start[kept] = s.start[l];
        ++kept;
      }
      width = (kept + 3) / 4 * 4;
      for (int l = kept; l < width; ++l) renew(l);
    }
    // New lanes start later than every running one: only the end of a
    // lane with the smallest start moves it.
    if (!first_ended) continue;
    first_ended = false;
    first_start = kIdle;
    for (int l = 0; l < width; ++l) first_start = std::min(first_start, s.start[l]);
  }
}

// One row piece.
template <int kLanes>
void row_stages(const RenderView& view, int32_t j, int32_t k_begin, int32_t count, int16_t* out) {
  rows_stages<kLanes>(view, &j, 1, k_begin, count, out);
}

}  // namespace x87
