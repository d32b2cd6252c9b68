// Float-to-integer conversions that give, for every double including NaN and
// infinities, what the 32-bit x86 conversion instructions give: a value the
// target cannot hold becomes the "integer indefinite" (only the sign bit set).
// Plain C++ casts of such values are undefined; these never are.
#pragma once

#include <cstdint>

namespace platform {

constexpr int64_t kInt64Indefinite = INT64_MIN;  // 0x8000000000000000
constexpr int32_t kInt32Indefinite = INT32_MIN;  // 0x80000000

// Truncation toward zero to 64 bits (fistp/fisttp).
constexpr int64_t truncateToInt64(double v) {
  // Every double in [-2^63, 2^63) truncates into range; NaN fails both tests.
  return (v >= -0x1p63 && v < 0x1p63) ? static_cast<int64_t>(v) : kInt64Indefinite;
}

// Truncation toward zero to 32 bits (cvttsd2si).
constexpr int32_t truncateToInt32(double v) {
  // Values in (-2^31 - 1, 2^31) truncate into range; NaN fails both tests.
  return (v > -2147483649.0 && v < 2147483648.0) ? static_cast<int32_t>(v) : kInt32Indefinite;
}

// The low 32 bits of the 64-bit truncation, as a seed or phase word: 0 for
// what does not fit 64 bits.
constexpr uint32_t low32OfTruncation(double v) {
  return static_cast<uint32_t>(static_cast<uint64_t>(truncateToInt64(v)));
}

// Rounding to the nearest integer, ties to even, to 32 bits (cvtsd2si under
// the default rounding mode), whatever rounding mode is current.
constexpr int32_t roundHalfEvenToInt32(double v) {
  // -2^31 - 0.5 rounds to the even -2^31; 2^31 - 0.5 rounds to the even 2^31.
  if (!(v >= -2147483648.5 && v < 2147483647.5)) return kInt32Indefinite;
  int64_t whole = static_cast<int64_t>(v);  // toward zero
  const double fraction = v - static_cast<double>(whole);  // exact: |v| < 2^32
  if (fraction > 0.5 || (fraction == 0.5 && (whole & 1) != 0)) ++whole;
  if (fraction < -0.5 || (fraction == -0.5 && (whole & 1) != 0)) --whole;
  return static_cast<int32_t>(whole);
}

}  // namespace platform
