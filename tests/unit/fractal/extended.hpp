// The type of the reference orbit's extended intermediates: long double where
// it is the x87 80-bit format, elsewhere the exact integer emulation of that
// format (itself checked against MPFR by the stress test).
#pragma once

#include "fractal/kernel_portable_ext.hpp"

namespace fractal_test {

#if TORBANIX_HAVE_X87_KERNEL
using Extended = long double;
#else
class Extended {
 public:
  explicit Extended(double d) : v_(portable::ext_from_double(d)) {}
  explicit Extended(int i) : v_(portable::ext_from_double(static_cast<double>(i))) {}
  explicit operator double() const { return portable::ext_to_double(v_); }
  friend Extended operator+(const Extended& a, const Extended& b) {
    return Extended(portable::ext_add(a.v_, b.v_));
  }
  friend Extended operator-(const Extended& a, const Extended& b) {
    return Extended(portable::ext_add(a.v_, portable::ext_neg(b.v_)));
  }
  friend Extended operator*(const Extended& a, const Extended& b) {
    return Extended(portable::ext_mul(a.v_, b.v_));
  }

 private:
  explicit Extended(const portable::Ext& v) : v_(v) {}
  portable::Ext v_;
};
#endif

}  // namespace fractal_test
