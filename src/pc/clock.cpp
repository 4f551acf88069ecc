/*
 * Reads microseconds from a stored counter or from the steady clock less an origin, carrying the
 * reading across a change of kind.
 */
#include "pc/clock.hpp"

#include <chrono>

namespace pc {

namespace {

uint64_t steady_ns() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

Clock::Clock(Kind kind) : kind_(kind), real_origin_ns_(steady_ns()) {}

void Clock::set_kind(Kind kind) {
  if (kind == kind_) return;
  // Time carries on from where it stood, so a switch never moves it backwards.
  const uint64_t now = now_us();
  // now_us() picks its source by kind_, so the reading above must come first.
  kind_ = kind;
  if (kind_ == Kind::Virtual) {
    virtual_us_ = now;
  } else {
    // At now = 5000 the origin lies 5,000,000 ns back, so now_us() resumes at 5000.
    real_origin_ns_ = steady_ns() - now * 1000;
  }
}

uint64_t Clock::now_us() const {
  if (kind_ == Kind::Virtual) return virtual_us_;
  return (steady_ns() - real_origin_ns_) / 1000;
}

void Clock::advance_us(uint64_t us) {
  if (kind_ == Kind::Virtual) virtual_us_ += us;
}

void Clock::advance_to_us(uint64_t t) {
  if (kind_ == Kind::Virtual && t > virtual_us_) virtual_us_ = t;
}

}  // namespace pc
