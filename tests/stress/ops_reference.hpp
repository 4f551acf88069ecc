// Independent references for the four extended expressions of the kernel:
// GNU MPFR with the 80-bit format's 64-bit precision, exponent range and
// subnormals, rounding each operation once and the result once more to double;
// and, where long double is the x87 format, the x87 itself.
#pragma once

#include <mpfr.h>

#include <cstdint>

#if TORBANIX_HAVE_X87_KERNEL
#include "fractal/kernel_x87.hpp"
#endif

namespace ops_reference {

// One thread's MPFR registers. The exponent range is the 80-bit format's:
// smallest subnormal 2^-16445, largest value below 2^16384 (MPFR counts the
// exponent of a significand in [1/2, 1)).
class Mpfr80 {
 public:
  Mpfr80() {
    mpfr_set_emin(-16444);
    mpfr_set_emax(16384);
    for (mpfr_t& r : r_) mpfr_init2(r, 64);
  }
  ~Mpfr80() {
    for (mpfr_t& r : r_) mpfr_clear(r);
  }
  Mpfr80(const Mpfr80&) = delete;
  Mpfr80& operator=(const Mpfr80&) = delete;

  double start(double lo, int32_t k, double d) {
    set(0, static_cast<double>(k));
    set(1, d);
    round(0, mpfr_mul(r_[0], r_[0], r_[1], MPFR_RNDN));
    set(1, lo);
    round(0, mpfr_add(r_[0], r_[1], r_[0], MPFR_RNDN));
    return mpfr_get_d(r_[0], MPFR_RNDN);
  }
  double predictor(double x, double p, double a) {
    set(0, p);
    set(1, a);
    round(0, mpfr_mul(r_[0], r_[0], r_[1], MPFR_RNDN));
    set(1, x);
    round(0, mpfr_add(r_[0], r_[1], r_[0], MPFR_RNDN));
    return mpfr_get_d(r_[0], MPFR_RNDN);
  }
  double corrector(double x, double half_h, double e, double ef, double a) {
    set(0, e);
    set(1, ef);
    round(0, mpfr_sub(r_[0], r_[0], r_[1], MPFR_RNDN));
    set(1, a);
    round(0, mpfr_add(r_[0], r_[0], r_[1], MPFR_RNDN));
    set(1, half_h);
    round(0, mpfr_mul(r_[0], r_[0], r_[1], MPFR_RNDN));
    set(1, x);
    round(0, mpfr_add(r_[0], r_[0], r_[1], MPFR_RNDN));
    return mpfr_get_d(r_[0], MPFR_RNDN);
  }
  double distance(double x, double y) {
    set(0, x);
    round(0, mpfr_sqr(r_[0], r_[0], MPFR_RNDN));
    set(1, y);
    round(1, mpfr_sqr(r_[1], r_[1], MPFR_RNDN));
    round(0, mpfr_add(r_[0], r_[0], r_[1], MPFR_RNDN));
    return mpfr_get_d(r_[0], MPFR_RNDN);
  }

 private:
  void set(int n, double d) { mpfr_set_d(r_[n], d, MPFR_RNDN); }  // exact: 53 <= 64 bits
  void round(int n, int inexact) { mpfr_subnormalize(r_[n], inexact, MPFR_RNDN); }
  mpfr_t r_[2];
};

#if TORBANIX_HAVE_X87_KERNEL
// The expressions exactly as the x87 kernel writes them.
inline double x87_start(double lo, int32_t k, double d) {
  return static_cast<double>(lo + static_cast<long double>(k) * d);
}
inline double x87_predictor(double x, double p, double a) {
  return static_cast<double>(x + static_cast<long double>(p) * a);
}
inline double x87_corrector(double x, double half_h, double e, double ef, double a) {
  return static_cast<double>(x + static_cast<long double>(half_h) *
                                     ((static_cast<long double>(e) - ef) + a));
}
inline double x87_distance(double x, double y) {
  return static_cast<double>(static_cast<long double>(x) * x + static_cast<long double>(y) * y);
}
#endif

}  // namespace ops_reference
