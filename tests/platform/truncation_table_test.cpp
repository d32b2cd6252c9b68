// The x86-style conversions: truncation in range, the integer indefinite
// outside it and for NaN; run under the sanitizer build for undefined
// behaviour.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/x86_convert.h"

namespace {

// Checks three conversions of one double against a table: to 64 bits, to 32 bits, and the low half
// of the 64-bit result. The table feeds a parameterized test, so each input is reported as its own
// case.
struct ConversionCase {
  double input;
  int64_t as64;
  int32_t as32;
};

constexpr double kInf = std::numeric_limits<double>::infinity();

const ConversionCase kConversionCases[] = {
    {0.0, 0, 0},
    {1.0000000149, 1, 1},
    {-1.5000000596, -1, -1},
    {6.99999988, 6, 6},
    {4.0e9, 4000000000LL, INT32_MIN},
    {2147483647.9, 2147483647, 2147483647},
    {-2147483648.9, -2147483648LL, INT32_MIN},
    {2147483648.0, 2147483648LL, INT32_MIN},
    {-9223372036854775808.0, INT64_MIN, INT32_MIN},
    {9223372036854775808.0, INT64_MIN, INT32_MIN},
    {9223372036854774784.0, 9223372036854774784LL, INT32_MIN},
    {1.0e30, INT64_MIN, INT32_MIN},
    {-1.0e30, INT64_MIN, INT32_MIN},
    {kInf, INT64_MIN, INT32_MIN},
    {-kInf, INT64_MIN, INT32_MIN},
    {std::numeric_limits<double>::quiet_NaN(), INT64_MIN, INT32_MIN},
};

class ConversionTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, MatchesThe32BitX86Conversion) {
  const ConversionCase& c = GetParam();
  EXPECT_EQ(platform::truncateToInt64(c.input), c.as64) << "input " << c.input;
  EXPECT_EQ(platform::truncateToInt32(c.input), c.as32) << "input " << c.input;
  // Expected from as64, not as32: 4.0e9 keeps 4000000000, and an input outside the 64-bit range
  // gives 0, the low half of INT64_MIN.
  EXPECT_EQ(platform::low32OfTruncation(c.input), static_cast<uint32_t>(static_cast<uint64_t>(c.as64)))
      << "input " << c.input;
}

INSTANTIATE_TEST_SUITE_P(Inputs, ConversionTest, testing::ValuesIn(kConversionCases));

}  // namespace
