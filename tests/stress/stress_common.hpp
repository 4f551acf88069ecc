// What both stress commands share (kernel_stress.cpp natively,
// kernel_stress_web.cpp in node): the comparison of two results, the exact
// emulation of each expression, and the parsing of a count.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "fractal/kernel_portable_ext.hpp"
#include "op_cases.hpp"

namespace stress_common {

using op_cases::Case;
using op_cases::Op;

// Equal to the bit, any two NaNs alike.
inline bool same(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;  // NaN payloads draw nothing
  uint64_t x = 0;
  uint64_t y = 0;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

// The expression by the exact integer emulation.
inline double scalar_exact(Op op, const Case& c) {
  switch (op) {
    case Op::kStart: return portable::exact_start(c.x, c.k, c.p);
    case Op::kPredictor: return portable::exact_predictor(c.x, c.p, c.a);
    case Op::kCorrector: return portable::exact_corrector(c.x, c.p, c.e, c.ef, c.a);
    case Op::kDistance: return portable::exact_distance(c.x, c.a);
  }
  return 0;
}

// A decimal count of at most 19 digits.
inline bool parse_u64(const std::string& text, uint64_t* out) {
  if (text.empty() || text.size() > 19) return false;
  uint64_t v = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
    v = v * 10 + static_cast<uint64_t>(ch - '0');
  }
  *out = v;
  return true;
}

}  // namespace stress_common
