// The rows of the portable kernel's vector forms, written once for any
// vector trait V (kernel_portable_trait.hpp): the quick tier
// (kernel_portable_quick.hpp) for every step, the careful tier
// (kernel_portable_careful.hpp) where it is not sure, the exact integer
// emulation (kernel_portable_ext.hpp) where neither is. Each tier is exact
// where it says it is sure, so a row equals the plain loop's pixels.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "fractal/escape_estimate.hpp"
#include "fractal/kernel.hpp"
#include "fractal/kernel_portable_careful.hpp"
#include "fractal/kernel_portable_ext.hpp"
#include "fractal/kernel_portable_quick.hpp"
#include "fractal/kernel_portable_trait.hpp"

namespace portable::simd {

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

// out[i] = lo + (k_begin + i) d for i < n, rounded where the x87 rounds it.
template <class V>
void start_points(double lo, int32_t k_begin, double d, int32_t n, double* out) {
  using Q = QuickTier<V>;
  using C = CarefulTier<V>;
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
      n, out, [&](int i, M& hard) -> D { return Q::quick_predictor(vlo, k_at(i), vd, hard); },
      [&](int i, M& hard) -> D { return C::predictor(vlo, k_at(i), vd, hard); },
      [&](int i) { return exact_start(lo, k_begin + i, d); });
}

// The stages of a row piece (RowScheduler::run), for a clock that times
// them: enter(stage) says that the time from now on is that stage's, until
// the next enter; kDone ends the piece. The kernel's own clock does nothing
// (bench/portable_stages_bench.cpp has one that counts).
enum class Stage { kStart, kPredict, kCorrect, kSettle, kCompact, kDone };
struct NoStageClock {
  void enter(Stage) {}
};

// A row piece by the stage-major schedule over kVectors vectors of lanes:
// each stage of the step is done for every vector before the next stage
// starts, so the processor always has independent work while one vector's
// long chain of dependent operations waits. A lane whose orbit has ended
// takes the next column; once no columns are left, the running lanes are
// moved together and the width shrinks.
//
// One step of all lanes is two stages, predict (the products and the
// predictors) and correct (the correctors, the step count and the escape
// estimate), each expression done again by the careful tier and the exact
// emulation in the lanes the quick tier was not sure of. In the same pass,
// a vector with a lane that may have ended is settled (the exact escape
// decision, the colour, the next column); compact follows the pass.
//
// kPowerOfTwoP, kPowerOfTwoH: p, h/2 are powers of two, and the predictors,
// the correctors try exact_sum first (the common case of views like the
// default one, h = p = 1/2), the error bound only where that fails.
template <class V, int kVectors, bool kPowerOfTwoP, bool kPowerOfTwoH, class StageClock>
class RowScheduler {
  static_assert(VectorTrait<V>);
  using Q = QuickTier<V>;
  using C = CarefulTier<V>;
  using D = typename V::D;
  using M = typename V::M;
  static constexpr int kW = V::kWidth;
  static constexpr int kLanes = kW * kVectors;
  // Steps left of an idle lane: never reached. An idle lane sits on the
  // fixed point (1, 1), where every expression is exact and sure.
  static constexpr double kIdle = 1e300;

 public:
  // The lanes (s_) are set by take_next before they are read.
  // cppcheck-suppress uninitMemberVar
  RowScheduler(const RenderView& view, const int32_t* rows, int32_t row_count, int32_t k_begin,
               int32_t count, int16_t* out, const std::atomic<bool>* cancelled, StageClock clock)
      : view_(view),
        rows_(rows),
        row_count_(row_count),
        k_begin_(k_begin),
        count_(count),
        total_(row_count * count),
        out_(out),
        limit_(view.iterations),
        cancelled_(cancelled),
        clock_(clock) {}

  void run() {
    if (count_ <= 0 || row_count_ <= 0) return;
    clock_.enter(Stage::kStart);
    width_ = static_cast<int>(std::min<int32_t>(kLanes, (total_ + kW - 1) / kW * kW));
    // The starting points of the columns, by the quick tier a vector at a
    // time (the same expression as the predictor's: lo + k d), and of the
    // rows.
    thread_local std::vector<double> starts;
    starts.resize(static_cast<size_t>(count_));
    start_points<V>(view_.x_lo, k_begin_, view_.dx, count_, starts.data());
    starts_ = starts.data();
    y_start_ = exact_start(view_.y_lo, rows_[0], view_.dy);
    for (int l = 0; l < width_; ++l) take_next(l, now_);
    while (active_ > 0) {
      clock_.enter(Stage::kPredict);
      predict();
      clock_.enter(Stage::kCorrect);
      correct();
      clock_.enter(Stage::kCompact);
      compact();
    }
    clock_.enter(Stage::kDone);
  }

 private:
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

  // The pixel after out_[next_]: column next_k_ of row next_row_.
  void advance() {
    ++next_;
    if (++next_k_ == count_) {
      next_k_ = 0;
      if (++next_row_ < row_count_) y_start_ = exact_start(view_.y_lo, rows_[next_row_], view_.dy);
    }
  }

  // Gives lane l the next pixel, or parks it on the fixed point; the point
  // goes to s_.x[slot], s_.y[slot].
  void take_next(int l, int slot) {
    if (next_ < total_ && cancelled_ != nullptr && cancelled_->load(std::memory_order_relaxed))
      next_ = total_;
    // A pixel on the line x = 0 has colour 0 whatever its orbit does (there
    // y may sit on a subnormal for good, which only the exact path steps).
    while (next_ < total_ && (starts_[next_k_] == 0.0 || limit_ < 1)) {
      out_[next_] = limit_ < 1 ? color_index_of(view_, starts_[next_k_], 0.0, 1)  // no step at all
                               : color_index_of(view_, 0.0, 0.0, 0);
      advance();
    }
    if (next_ < total_) {
      s_.column[l] = next_;
      s_.x0[l] = starts_[next_k_];
      s_.x[slot][l] = starts_[next_k_];
      s_.y[slot][l] = y_start_;
      s_.left[l] = limit_;
      advance();
      ++active_;
    } else {
      s_.column[l] = -1;
      s_.x0[l] = 0.0;
      s_.x[slot][l] = 1.0;
      s_.y[slot][l] = 1.0;
      s_.left[l] = kIdle;
    }
  }

  // The lanes of an expression the quick tier was not sure of (unsure) take
  // the careful tier's value, and those it is not sure of either the exact
  // emulation's (exact(i) for lane i): only the expression that needs it is
  // done again, not the whole step.
  template <class Careful, class Exact>
  static D redo(M unsure, D quick, Careful careful, Exact exact) {
    M hard = V::no_lanes();
    const D value = V::select(unsure, careful(hard), quick);
    const unsigned bits = V::lane_bits(V::mand(unsure, hard));
    if (bits == 0) return value;
    alignas(64) double lanes[kW];
    V::store(lanes, value);
    for (int i = 0; i < kW; ++i) {
      if ((bits >> i & 1) != 0) lanes[i] = exact(i);
    }
    return V::load(lanes);
  }

  // The products and the predictors of every vector, each sure.
  void predict() {
    const D p = V::set1(view_.p);
    const double* const x = s_.x[now_];
    const double* const y = s_.y[now_];
    const int vectors = width_ / kW;
    for (int q = 0; q < vectors; ++q) {
      const int o = q * kW;
      const D vx = V::load(x + o);
      const D vy = V::load(y + o);
      M unsure_e = V::no_lanes(), unsure_f = V::no_lanes();
      const D xy = V::mul(vx, vy);
      const D a = V::sub(vx, xy);
      const D b = V::sub(xy, vy);
      V::store(s_.a + o, a);
      V::store(s_.b + o, b);
      D e, f;
      if constexpr (kPowerOfTwoP) {
        M sure_e, sure_f;
        e = Q::power_of_two_predictor(vx, p, a, sure_e);
        f = Q::power_of_two_predictor(vy, p, b, sure_f);
        if (!V::all(V::mand(sure_e, sure_f))) {
          // The lanes exact_sum leaves open take the value the quick
          // predictor checks (the same one where the trait has FMA).
          const D quick_e = Q::quick_predictor(vx, p, a, unsure_e);
          const D quick_f = Q::quick_predictor(vy, p, b, unsure_f);
          if constexpr (!V::kFusedMultiplyAdd) {
            e = V::select(sure_e, e, quick_e);
            f = V::select(sure_f, f, quick_f);
          }
          unsure_e = V::andnot(sure_e, unsure_e);
          unsure_f = V::andnot(sure_f, unsure_f);
        }
      } else {
        e = Q::template quick_predictor<false>(vx, p, a, unsure_e);
        f = Q::template quick_predictor<false>(vy, p, b, unsure_f);
      }
      if (V::any(unsure_e)) {
        e = redo(
            unsure_e, e, [&](M& hard) { return C::predictor(vx, p, a, hard); },
            [&](int i) { return exact_predictor(x[o + i], view_.p, s_.a[o + i]); });
      }
      if (V::any(unsure_f)) {
        f = redo(
            unsure_f, f, [&](M& hard) { return C::predictor(vy, p, b, hard); },
            [&](int i) { return exact_predictor(y[o + i], view_.p, s_.b[o + i]); });
      }
      V::store(s_.e + o, e);
      V::store(s_.f + o, f);
      V::store(s_.ef + o, V::mul(e, f));
    }
  }

  // The correctors, each sure, the step count and the escape estimate of
  // every vector, and the settling of the lanes that may have ended (the
  // estimate not surely inside, or the steps used up); the new point
  // becomes the current one.
  void correct() {
    const D half_h = V::set1(view_.half_h);
    const D abs_half_h = V::abs(half_h);
    const D inverse_half_h = V::set1(1.0 / view_.half_h);
    D lowest, highest;
    Q::exact_sum_range(abs_half_h, lowest, highest);
    const D surely_inside = V::set1(kSurelyInside);
    const D one = V::set1(1.0);
    const D zero = V::zero();
    const double* const x = s_.x[now_];
    const double* const y = s_.y[now_];
    double* const new_x = s_.x[1 - now_];
    double* const new_y = s_.y[1 - now_];
    const int vectors = width_ / kW;
    for (int q = 0; q < vectors; ++q) {
      const int o = q * kW;
      const D ef = V::load(s_.ef + o);
      const D vx = V::load(x + o);
      const D vy = V::load(y + o);
      const D e = V::load(s_.e + o);
      const D f = V::load(s_.f + o);
      const D a = V::load(s_.a + o);
      const D b = V::load(s_.b + o);
      D nx, ny;
      M unsure_x = V::no_lanes(), unsure_y = V::no_lanes();
      if constexpr (kPowerOfTwoH) {
        const typename Q::CorrectorParts qx = Q::corrector_parts(vx, half_h, e, ef, a);
        const typename Q::CorrectorParts qy = Q::corrector_parts(vy, half_h, ef, f, b);
        const M sure_x = Q::corrector_exact(vx, inverse_half_h, e, ef, a, lowest, highest);
        const M sure_y = Q::corrector_exact(vy, inverse_half_h, ef, f, b, lowest, highest);
        if (!V::all(V::mand(sure_x, sure_y))) {
          unsure_x = V::andnot(sure_x, Q::corrector_unsure(qx, abs_half_h));
          unsure_y = V::andnot(sure_y, Q::corrector_unsure(qy, abs_half_h));
        }
        nx = qx.c;
        ny = qy.c;
      } else {
        nx = Q::quick_corrector(vx, half_h, e, ef, a, unsure_x);
        ny = Q::quick_corrector(vy, half_h, ef, f, b, unsure_y);
      }
      if (V::any(unsure_x)) {
        nx = redo(
            unsure_x, nx, [&](M& hard) { return C::corrector(vx, half_h, e, ef, a, hard); },
            [&](int i) {
              return exact_corrector(x[o + i], view_.half_h, s_.e[o + i], s_.ef[o + i],
                                     s_.a[o + i]);
            });
      }
      if (V::any(unsure_y)) {
        ny = redo(
            unsure_y, ny, [&](M& hard) { return C::corrector(vy, half_h, ef, f, b, hard); },
            [&](int i) {
              return exact_corrector(y[o + i], view_.half_h, s_.ef[o + i], s_.f[o + i],
                                     s_.b[o + i]);
            });
      }
      V::store(new_x + o, nx);
      V::store(new_y + o, ny);
      const D left = V::sub(V::load(s_.left + o), one);
      V::store(s_.left + o, left);
      const D estimate = V::add(V::mul(nx, nx), V::mul(ny, ny));
      const M look = V::mor(V::gt(estimate, surely_inside), V::not_gt(left, zero));
      if (V::any(look)) {
        clock_.enter(Stage::kSettle);
        settle(o, nx, ny, estimate, look);
        clock_.enter(Stage::kCorrect);
      }
    }
    now_ = 1 - now_;
  }

  // The lanes `look` of the vector at o, whose new point is (nx, ny) with
  // that estimate: the squared distance is surely above 256 by the estimate
  // alone, else (close to 256, or at the limit) decided by the careful tier
  // and the exact emulation. An ended lane's colour goes out and the lane
  // takes the next column (its point in the new slot).
  void settle(int o, D nx, D ny, D estimate, M look) {
    const int slot = 1 - now_;
    alignas(64) double v[kW];
    M hard = V::no_lanes();
    const M escaped = V::gt(estimate, V::set1(kSurelyOutside));
    D distance = estimate;
    if (!V::all(V::mor(escaped, V::mnot(look)))) {
      distance = V::select(escaped, estimate, C::distance(nx, ny, hard));
    }
    V::store(v, distance);
    const unsigned exact = V::lane_bits(V::andnot(escaped, hard));
    const unsigned bits = V::lane_bits(look);
    for (int i = 0; i < kW; ++i) {
      const int l = o + i;
      if ((bits >> i & 1) == 0 || s_.column[l] < 0) continue;
      if ((exact >> i & 1) != 0) v[i] = exact_distance(s_.x[slot][l], s_.y[slot][l]);
      int16_t steps = 0;
      if (v[i] > kEscapeRadiusSquared) {
        steps = static_cast<int16_t>(limit_ - static_cast<int32_t>(s_.left[l]));
      } else if (s_.left[l] <= 0.0) {
        steps = static_cast<int16_t>(limit_ + 1);
      } else {
        continue;
      }
      out_[s_.column[l]] = color_index_of(view_, s_.x0[l], v[i], steps);
      --active_;
      take_next(l, slot);
    }
  }

  // Once no columns are left and a vector's worth of lanes is idle: moves
  // the running lanes to the front and drops the idle vectors.
  void compact() {
    if (next_ < total_ || active_ > width_ - kW) return;
    int kept = 0;
    for (int l = 0; l < width_; ++l) {
      if (s_.column[l] < 0) continue;
      s_.column[kept] = s_.column[l];
      s_.x0[kept] = s_.x0[l];
      s_.x[now_][kept] = s_.x[now_][l];
      s_.y[now_][kept] = s_.y[now_][l];
      s_.left[kept] = s_.left[l];
      ++kept;
    }
    width_ = (kept + kW - 1) / kW * kW;
    for (int l = kept; l < width_; ++l) take_next(l, now_);
  }

  const RenderView view_;
  const int32_t* const rows_;
  const int32_t row_count_;
  const int32_t k_begin_;
  const int32_t count_;
  const int32_t total_;
  int16_t* const out_;
  const int16_t limit_;
  const std::atomic<bool>* const cancelled_;
  StageClock clock_;
  const double* starts_ = nullptr;
  double y_start_ = 0.0;  // of row next_row_
  Lanes s_;
  int now_ = 0;  // s_.x[now_], s_.y[now_]: the current point
  int width_ = 0;
  int32_t next_ = 0;  // the next pixel: out_[next_], column next_k_ of row next_row_
  int32_t next_k_ = 0;
  int32_t next_row_ = 0;
  int active_ = 0;
};

// Row pieces of the portable kernel by the vector form V over kVectors
// vectors of lanes: the columns k_begin .. k_begin + count - 1 of rows[0],
// rows[1], ... into out, row after row; lanes flow from one row into the
// next. Once *cancelled is set no more pixels are taken.
template <class V, int kVectors, class StageClock = NoStageClock>
void row_pieces(const RenderView& view, const int32_t* rows, int32_t row_count, int32_t k_begin,
                int32_t count, int16_t* out, const std::atomic<bool>* cancelled,
                StageClock clock = {}) {
  const bool p2 = is_power_of_two(view.p);
  const bool h2 = is_power_of_two(view.half_h);
  if (p2 && h2) {
    RowScheduler<V, kVectors, true, true, StageClock>(view, rows, row_count, k_begin, count, out,
                                                      cancelled, clock)
        .run();
  } else if (p2) {
    RowScheduler<V, kVectors, true, false, StageClock>(view, rows, row_count, k_begin, count, out,
                                                       cancelled, clock)
        .run();
  } else if (h2) {
    RowScheduler<V, kVectors, false, true, StageClock>(view, rows, row_count, k_begin, count, out,
                                                       cancelled, clock)
        .run();
  } else {
    RowScheduler<V, kVectors, false, false, StageClock>(view, rows, row_count, k_begin, count, out,
                                                        cancelled, clock)
        .run();
  }
}

}  // namespace portable::simd
