// Numbers in a PNG's parameters: the shortest decimal that reads back as the
// same double.
#include "render/png_parameters.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Sends doubles from the edges of the format through exact_decimal and back through strtod, then
// fixes the exact text of three plain values.
TEST(ExactDecimalTest, ReadsBackAsTheSameDouble) {
  const double values[] = {0.0,
                           -0.0,
                           0.1,
                           0.30000000000000004,
                           1.0 / 3,
                           -2.0 / 3,
                           0.7390851332151607,
                           6.0,
                           -8.0,
                           1e-8,
                           DBL_MIN,
                           std::numeric_limits<double>::denorm_min(),
                           DBL_MAX,
                           std::nextafter(0.5, 1.0),
                           std::nextafter(0.5, 0.0)};
  for (double v : values) {
    const std::string text = exact_decimal(v);
    const double back = std::strtod(text.c_str(), nullptr);
    // Compares the bytes because == would take -0.0 and 0.0 for equal and miss a lost sign.
    EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text;
  }
  EXPECT_EQ(exact_decimal(0.1), "0.1");  // the shortest, not 17 digits
  // Values that are exact in binary get no padding: no trailing zeros here, and no decimal point
  // for the whole number below.
  EXPECT_EQ(exact_decimal(4.5), "4.5");
  EXPECT_EQ(exact_decimal(-1), "-1");
}

}  // namespace
