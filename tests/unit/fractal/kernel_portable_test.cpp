// The portable kernel: its extended expressions on hand-picked hard cases
// against MPFR and the x87, and its pictures against the x87 kernel's.
#include "fractal/kernel_portable.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "fractal/kernel_portable_ext.hpp"
#include "fractal/kernel_portable_vector.hpp"
#include "support/portable_ops.hpp"
#include "ops_reference.hpp"
#include "views.hpp"

namespace {

// Checks the portable kernel in two layers, arithmetic first and pictures second. Each table row
// goes through the matching portable::exact_ function, whose result must equal MPFR's and, in
// builds that have it, the x87's; the available batch forms must then equal that same result.
// These comparisons go through Same, so a wrong sign of zero or a last-bit error fails. The
// picture tests compare colour indices along rows. The tables hold inputs only: expected values
// come from the references at run time, apart from those written out in WorkedResults.
constexpr double kMax = DBL_MAX;
// DBL_MIN is the smallest positive normal double, 2^-1022, not the most negative one. Below it lie
// the subnormals, down to kTiny at 2^-1074.
constexpr double kMinNormal = DBL_MIN;
constexpr double kTiny = std::numeric_limits<double>::denorm_min();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Copies the bytes because reading a double through an integer pointer is undefined in C++. The
// two zeros come out different: -0 has its top bit set.
uint64_t bits_of(double d) {
  uint64_t b = 0;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

// Bit for bit, NaN equal to NaN.
::testing::AssertionResult Same(double got, double want) {
  // A plain == would accept -0 for +0 and reject NaN against NaN. The sign and payload of a NaN
  // are not compared.
  if ((std::isnan(got) && std::isnan(want)) || bits_of(got) == bits_of(want))
    return ::testing::AssertionSuccess();
  // Hexfloat shows the exact value, so neighbouring doubles still print differently.
  return ::testing::AssertionFailure() << std::hexfloat << got << " != " << want;
}

struct Predictor {
  const char* why;
  double x, p, a;
};

// x + p a: ties of the product at the 64th bit, double rounding at the 53rd,
// cancellation, subnormal and overflowing results, signed zeros.
const Predictor kPredictorCases[] = {
    {"product ties at the 64th bit, even below", 0, 0x1.00000002p0, 0x1.000000008p0},
    {"product ties at the 64th bit, even above", 0, 0x1.00000002p0, 0x1.000000018p0},
    {"sum ties at the 64th bit", 1, 0x1p-64, 1},
    {"sum just above the 64-bit tie", 1, 0x1.0000000000001p-64, 1},
    {"64-bit result on a 53-bit tie: rounds twice to 1", 1, 0x1p-53, 0x1.002p0},
    {"64-bit result just past the 53-bit tie", 1, 0x1p-53, 0x1.004p0},
    {"sum just below a power of two", 2, -0x1p-65, 1},
    {"sum just below a power of two, tie", 2, -0x1p-64, 1},
    {"sum just below a power of two, past the tie", 2, -0x1.8p-64, 1},
    {"exact cancellation gives +0", 1.5, -1.5, 1},
    {"cancellation leaves the product's low part", 0x1.0000000000001p0, -0x1.0000000000001p0,
     0x1.0000000000001p0},
    {"-0 + -0 stays -0", -0.0, 0.0, -1},
    {"-0 + +0 gives +0", -0.0, 0.0, 1},
    {"subnormal result on a tie goes to even", 0, 0x1p-600, 0x1.8p-474},
    {"half the smallest subnormal goes to 0", 0, 0x1p-600, 0x1p-475},
    {"just above half the smallest subnormal", 0, 0x1p-600, 0x1.0000000000001p-475},
    {"product far below double, sum exact", 0x1p-1074, 0x1p-600, 0x1p-600},
    {"subnormal inputs", 0x1.8p-1070, 0x1p-1073, 0x1p3},
    {"product beyond double, sum back inside", -kMax, 2, 0x1.8p1023},
    {"sum overflows only at the store", kMax, 1, kMax},
    {"largest double plus half an ulp rounds to infinity", kMax, 0x1p970, 1},
    {"largest double plus just under half an ulp", kMax, 0x1.fffffffffffffp969, 1},
    {"smallest normal minus a subnormal", kMinNormal, -1, kTiny},
    {"infinity times zero is NaN", 1, kInf, 0},
    {"infinity minus infinity is NaN", kInf, -1, kInf},
    {"NaN propagates", 1, std::numeric_limits<double>::quiet_NaN(), 1},
};

// One input of x + half_h ((e - ef) + a). Each operation rounds to 64 bits, so the grouping
// matters: with e = 2^-52 and ef = -2^-120 the difference needs 69 bits and rounds to 2^-52.
// Halved, it is a tie against x = 1 that goes to 1, though the exact sum lies just above the tie
// and would round up.
struct Corrector {
  const char* why;
  double x, half_h, e, ef, a;
};

// In the row beyond double range the bracket is 3 kMax, which only the extended exponent can hold.
// Half of it less kMax is kMax / 2, so the stored result is finite.
const Corrector kCorrectorCases[] = {
    {"difference needs more than 64 bits", 1, 0.25, 1, 0x1p-70, 0},
    {"difference cancels to +0, then a", 1, 0.25, 0.75, 0.75, -0x1p-80},
    {"difference and a cancel exactly", 0.5, 0.25, 1, 0.25, -0.75},
    {"halved product on a 64-bit tie", 1, 0.5, 0x1.0000000000001p0, 0x1p-62, 0},
    {"x cancels the correction", -0.25, 0.25, 1, 0, 0},
    {"tiny correction on a 53-bit tie", 1, 0x1p-30, 0x1p-23, 0, 0x1p-60},
    {"correction beyond double range", -kMax, 0.5, kMax, -kMax, kMax},
    {"subnormal correction", 0, 0x1p-1060, 0x1.8p-14, 0, 0},
    {"signed zeros", -0.0, 0.25, -0.0, 0.0, -0.0},
    {"h/2 a power of two, every rounding exact: a tie to even", 0x1.1c943bb49a413p+1, 0.25,
     0x1.4f2a2d4dc2566p-1, 0x1.4599a887a72cp+1, -0x1.919360c253573p+1},
    {"a tie made by rounding e - ef to 64 bits", 1, 0.5, 0x1p-52, -0x1p-120, 0},
    {"the same, rounded the other way", 1, 0.5, 0x1p-52, 0x1p-120, 0},
    {"terms near overflow and a tiny h/2: e - ef overflows", 0x1.490ae5f01e17ep+895, 0x1p-715,
     0x1.d877a1d12ec9bp+1016, -0x1.fffffffffffffp+1023, -0x1.97398f85ed086p+1022},
    {"h/2 a huge power of two, a term zero", 0x1p-10, 0x1p800, 0x1p-900, 0, 0x1p-901},
};

// One input of x^2 + y^2, extended until the store. With both at 2^600 the sum is 2^1201, stored
// as infinity; 2^-540 squared is 2^-1080, under half the smallest subnormal, stored as 0.
struct Distance {
  const char* why;
  double x, y;
};

const Distance kDistanceCases[] = {
    {"y^2 on the 64th bit of x^2", 1, 0x1p-32},
    {"y^2 just above the 64th-bit tie", 1, 0x1.0000000000001p-32},
    {"square on a 53-bit tie after 64 bits", 0x1.0000000000001p0, 0},
    {"x^2 below double range", 0x1p-540, 0},
    {"subnormal square on a tie", 0x1.6a09e667f3bcdp-538, 0},
    {"squares beyond double range", 0x1p600, 0x1p600},
    {"largest double squared", kMax, kTiny},
    {"both zero, one negative", -0.0, 0.0},
    {"infinite", kInf, 1},
};

struct Start {
  const char* why;
  double lo;
  int32_t k;
  double d;
};

// In the x = 0 column, 320 times the double nearest 6/640 is 3 - 2^-53. The 64-bit product keeps
// that, so the start is -2^-53; a product rounded to double would be 3 and give exactly 0, which
// the colour rules paint black.
const Start kStartCases[] = {
    {"default view", 0, 320, 6.0 / 640},
    {"product on a 64-bit tie", 0, 3, 0x1.5555555555555p-1},
    {"x = 0 column", -3, 320, 6.0 / 640},
    {"-0 lower corner and column 0", -0.0, 0, 0.01},
    {"large k and exponent", -0x1p1023, 0x7fffffff, 0x1p994},
    {"negative k", 1, -0x7fffffff, 0x1p-60},
};

std::vector<portable::OpsImpl> impls() { return portable::available_ops(); }

// The exact function is the hub: the references check it, and it checks the batch forms. A failure
// that names an implementation therefore points to that batch form.
TEST(PortableOpsTest, PredictorHardCases) {
  ops_reference::Mpfr80 mpfr;
  for (const Predictor& c : kPredictorCases) {
    const double got = portable::exact_predictor(c.x, c.p, c.a);
    EXPECT_TRUE(Same(got, mpfr.predictor(c.x, c.p, c.a))) << c.why;
#if TORBANIX_HAVE_X87_KERNEL
    EXPECT_TRUE(Same(got, ops_reference::x87_predictor(c.x, c.p, c.a))) << c.why;
#endif
    for (portable::OpsImpl impl : impls()) {
      double out = 0;
      // The address of one value serves as an array of length 1.
      portable::batch_predictor(impl, &c.x, &c.p, &c.a, &out, 1);
      EXPECT_TRUE(Same(out, got)) << c.why << " " << portable::ops_name(impl);
    }
  }
}

TEST(PortableOpsTest, CorrectorHardCases) {
  ops_reference::Mpfr80 mpfr;
  for (const Corrector& c : kCorrectorCases) {
    const double got = portable::exact_corrector(c.x, c.half_h, c.e, c.ef, c.a);
    EXPECT_TRUE(Same(got, mpfr.corrector(c.x, c.half_h, c.e, c.ef, c.a))) << c.why;
#if TORBANIX_HAVE_X87_KERNEL
    EXPECT_TRUE(Same(got, ops_reference::x87_corrector(c.x, c.half_h, c.e, c.ef, c.a))) << c.why;
#endif
    for (portable::OpsImpl impl : impls()) {
      double out = 0;
      portable::batch_corrector(impl, &c.x, &c.half_h, &c.e, &c.ef, &c.a, &out, 1);
      EXPECT_TRUE(Same(out, got)) << c.why << " " << portable::ops_name(impl);
    }
  }
}

TEST(PortableOpsTest, DistanceHardCases) {
  ops_reference::Mpfr80 mpfr;
  for (const Distance& c : kDistanceCases) {
    const double got = portable::exact_distance(c.x, c.y);
    EXPECT_TRUE(Same(got, mpfr.distance(c.x, c.y))) << c.why;
#if TORBANIX_HAVE_X87_KERNEL
    EXPECT_TRUE(Same(got, ops_reference::x87_distance(c.x, c.y))) << c.why;
#endif
    for (portable::OpsImpl impl : impls()) {
      double out = 0;
      portable::batch_distance(impl, &c.x, &c.y, &out, 1);
      EXPECT_TRUE(Same(out, got)) << c.why << " " << portable::ops_name(impl);
    }
  }
}

TEST(PortableOpsTest, StartHardCases) {
  ops_reference::Mpfr80 mpfr;
  for (const Start& c : kStartCases) {
    const double got = portable::exact_start(c.lo, c.k, c.d);
    EXPECT_TRUE(Same(got, mpfr.start(c.lo, c.k, c.d))) << c.why;
#if TORBANIX_HAVE_X87_KERNEL
    EXPECT_TRUE(Same(got, ops_reference::x87_start(c.lo, c.k, c.d))) << c.why;
#endif
    for (portable::OpsImpl impl : impls()) {
      double out = 0;
      // The batch form reads k as a double, which holds every int32_t exactly.
      const double k = c.k;
      portable::batch_start(impl, &c.lo, &k, &c.d, &out, 1);
      EXPECT_TRUE(Same(out, got)) << c.why << " " << portable::ops_name(impl);
    }
  }
}

// Some hand-picked results, worked out by hand, so that a fault shared by
// both references would still show.
TEST(PortableOpsTest, WorkedResults) {
  // 1 + 2^-53 + 2^-64 rounds to 1 + 2^-53 in 64 bits (tie, even), then to 1.
  EXPECT_TRUE(Same(portable::exact_predictor(1, 0x1p-53, 0x1.002p0), 1.0));
  // One step past the tie goes up twice.
  EXPECT_TRUE(Same(portable::exact_predictor(1, 0x1p-53, 0x1.004p0), 0x1.0000000000001p0));
  // 1.5 2^-1074 is a tie on the subnormal grid: to 2^-1073.
  EXPECT_TRUE(Same(portable::exact_predictor(0, 0x1p-600, 0x1.8p-474), 0x1p-1073));
  // The product is 2^-1075, a tie between 0 and 2^-1074, and 0 is the even one.
  EXPECT_TRUE(Same(portable::exact_predictor(0, 0x1p-600, 0x1p-475), 0.0));
  // The product is 3 * 2^1023, too large for a double. Taking away kMax, 2^1024 - 2^971, leaves
  // 2^1023 + 2^971, which a double holds exactly.
  EXPECT_TRUE(Same(portable::exact_predictor(-kMax, 2, 0x1.8p1023), 0x1.0000000000001p1023));
  // 2^970 is half a unit in the last place of kMax; the tie goes to even, which is 2^1024 and so
  // infinity.
  EXPECT_TRUE(Same(portable::exact_predictor(kMax, 0x1p970, 1), kInf));
  // 0 times -1 is -0, and only -0 + -0 keeps the minus sign; the exact cancellation on the next
  // line gives +0.
  EXPECT_TRUE(Same(portable::exact_predictor(-0.0, 0.0, -1), -0.0));
  EXPECT_TRUE(Same(portable::exact_predictor(1.5, -1.5, 1), 0.0));
  EXPECT_TRUE(Same(portable::exact_start(-0.0, 0, 0.01), 0.0));
}

// The picture of every test view, every pixel, from both kernels.
#if TORBANIX_HAVE_X87_KERNEL
TEST(PortableKernelTest, EveryTestViewEqualsTheX87Kernel) {
  for (const fractal_test::NamedView& nv : fractal_test::test_views()) {
    const RenderView view = make_render_view(nv.params, 96, 72);
    std::vector<int16_t> row_x87(96), row_portable(96);
    for (int j = 0; j < 72; ++j) {
      x87::row_color_indices(view, j, 0, 96, row_x87.data());
      portable::row_color_indices(view, j, 0, 96, row_portable.data());
      ASSERT_EQ(row_portable, row_x87) << nv.name << " row " << j;
      // Colours are a coarse check that a slightly wrong start could still pass, so the starting y
      // is compared as a double.
      ASSERT_EQ(portable::pixel_start_y(view, j), x87::pixel_start_y(view, j));
    }
  }
}

// Every vector form this processor runs, not only the one the kernel picks:
// pieces of several rows of every test view.
TEST(PortableKernelTest, EveryVectorFormEqualsTheX87Kernel) {
  for (const portable::VectorForm& form : portable::vector_forms()) {
    // This must come before form.rows: a form the processor lacks could end the whole test program
    // with an illegal instruction.
    if (!form.here()) continue;
    for (const fractal_test::NamedView& nv : fractal_test::test_views()) {
      const RenderView view = make_render_view(nv.params, 96, 72);
      // Neighbours and gaps are mixed, with the first and last of the 72 rows among them.
      const int32_t rows[] = {0, 5, 6, 7, 30, 31, 70, 71};
      // Rows are packed in the order of the list, not by their place in the picture: row 30 is
      // fifth, so it begins at 4 * 96 = 384.
      std::vector<int16_t> want(96 * 8), got(96 * 8);
      // The last argument is the cancel flag; null lets the piece run to its end.
      x87::rows_color_indices(view, rows, 8, 0, 96, want.data(), nullptr);
      form.rows(view, rows, 8, 0, 96, got.data(), nullptr);
      ASSERT_EQ(got, want) << nv.name << " " << form.name;
    }
  }
}
#endif

TEST(PortableKernelTest, RowsEqualSinglePixels) {
  const RenderView view = make_render_view({-1.25, 5.0, -1.5, 3.5, 0.739, 0.739, 128}, 640, 480);
  std::vector<int16_t> row(37);
  // Row 200, columns 300 to 336. The odd count cannot fill lanes of an even width, so a partly
  // filled vector is covered too. Row calls take the row first, pixel_color_index the column.
  portable::row_color_indices(view, 200, 300, 37, row.data());
  for (int n = 0; n < 37; ++n)
    ASSERT_EQ(row[size_t(n)], portable::pixel_color_index(view, 300 + n, 200)) << n;
}

TEST(KernelChoiceTest, NamesAndAvailability) {
  EXPECT_EQ(kernel_from_name("x87"), Kernel::kX87);
  EXPECT_EQ(kernel_from_name("portable"), Kernel::kPortable);
  // Names are matched by case, and an unknown one gives nullopt rather than a default kernel.
  EXPECT_EQ(kernel_from_name("X87"), std::nullopt);
  EXPECT_TRUE(kernel_available(Kernel::kPortable));
  EXPECT_EQ(kernel_available(Kernel::kX87), TORBANIX_HAVE_X87_KERNEL != 0);
}

}  // namespace
