// The conversions against what the 32-bit x86 instructions give.
#include "platform/x86_convert.h"

#include <emmintrin.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

using platform::kInt32Indefinite;
using platform::kInt64Indefinite;
using platform::roundHalfEvenToInt32;
using platform::truncateToInt64;

// Compares the portable conversions with fixed tables and, for rounding, with the processor's own
// instruction on the same values. Random values then widen the rounding check, and a last test
// changes the processor's rounding mode to show that the portable routine does not depend on it.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Truncation {
  double v;
  int64_t want;
};
// The edge rows use neighbouring doubles: they lie 1024 apart just below 2^63 and 2048 apart just
// beyond -2^63, so nothing representable falls between those rows and the limit.
constexpr Truncation kTruncations[] = {
    {0.0, 0},
    {-0.0, 0},
    {0.9, 0},
    {-0.9, 0},
    {2.5, 2},
    {-2.5, -2},
    {270544964.03, 270544964},
    {-0x1p63, INT64_MIN},                       // in range: exactly the minimum
    {0x1p63 - 1024.0, 0x7FFFFFFFFFFFFC00},      // largest double below 2^63
    {0x1p63, kInt64Indefinite},
    {-0x1p63 - 2048.0, kInt64Indefinite},
    {1e30, kInt64Indefinite},
    {-1e30, kInt64Indefinite},
    {kInf, kInt64Indefinite},
    {-kInf, kInt64Indefinite},
    {kNaN, kInt64Indefinite},
    {-kNaN, kInt64Indefinite},
};

TEST(X86Convert, TruncationGivesTheIndefiniteForWhatDoesNotFit) {
  for (const auto& c : kTruncations) EXPECT_EQ(truncateToInt64(c.v), c.want) << c.v;
  static_assert(truncateToInt64(1e19) == kInt64Indefinite, "usable in constant expressions");
}

struct Rounding {
  double v;
  int32_t want;
};
// 0.49999999999999994 catches rounding done by adding 0.5 and taking the floor, which would give
// 1. At the top, 2147483647.5 ties to the even 2147483648, which does not fit; at the bottom,
// -2147483648.5 ties to the even minimum, which does.
constexpr Rounding kRoundings[] = {
    {0.5, 0},          {1.5, 2},          {2.5, 2},           {-0.5, 0},
    {-1.5, -2},        {-2.5, -2},        {0.49999999999999994, 0},
    {62.5, 62},        {63.5, 64},        {-0.0, 0},          {2147483647.4, 2147483647},
    {2147483647.5, kInt32Indefinite},     {-2147483648.5, INT32_MIN},
    {-2147483648.6, kInt32Indefinite},    {1e10, kInt32Indefinite},
    {kInf, kInt32Indefinite},             {-kInf, kInt32Indefinite},
    {kNaN, kInt32Indefinite},
};

// Rounds by the mode currently set in MXCSR, so it serves as a reference only under the default,
// round to nearest.
int32_t cvtsd2si(double v) { return _mm_cvtsd_si32(_mm_set_sd(v)); }

TEST(X86Convert, RoundingIsTiesToEvenLikeCvtsd2si) {
  for (const auto& c : kRoundings) {
    EXPECT_EQ(roundHalfEvenToInt32(c.v), c.want) << c.v;
    EXPECT_EQ(cvtsd2si(c.v), c.want) << c.v << " (the instruction itself)";
  }
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> wide(-3e9, 3e9);
  std::uniform_int_distribution<int32_t> halves(-200000, 200000);
  for (int k = 0; k < 20000; ++k) {
    // Odd steps reach past the 32-bit range on both sides and so test the indefinite too. Even
    // steps give whole numbers and exact ties, such as 3 * 0.5 = 1.5, which the wide range would
    // hardly ever hit.
    const double v = k % 2 ? wide(rng) : halves(rng) * 0.5;
    ASSERT_EQ(roundHalfEvenToInt32(v), cvtsd2si(v)) << v;
  }
}

TEST(X86Convert, RoundingIgnoresTheCurrentRoundingMode) {
  volatile double one_and_half = 1.5, minus = -2.7, half = 0.5, two = 2.2;  // not folded
  const unsigned saved = _mm_getcsr();
  _mm_setcsr((saved & ~0x6000u) | 0x6000u);  // toward zero
  // The mode just set would give 1 and -2 here; the checks below want 2 and -3.
  const int32_t a = roundHalfEvenToInt32(one_and_half), b = roundHalfEvenToInt32(minus);
  _mm_setcsr((saved & ~0x6000u) | 0x2000u);  // down
  const int32_t c = roundHalfEvenToInt32(half), d = roundHalfEvenToInt32(two);
  // Restored before the checks, so they and later tests run in the caller's mode.
  _mm_setcsr(saved);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, -3);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(d, 2);
}

}  // namespace
