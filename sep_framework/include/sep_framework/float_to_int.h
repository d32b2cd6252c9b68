// Float-to-integer conversions that give, for every input, what the 32-bit
// x86 conversion instructions give: truncation toward zero, and the integer
// indefinite (only the top bit set) for NaN and for values outside the
// target range. No input is undefined behaviour.
#pragma once

#include <cstdint>

namespace sep {

inline int64_t truncToInt64X86(double v) {
  // -2^63 converts exactly; 2^63 is the first value out of range.
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(v);
}

inline int32_t truncToInt32X86(double v) {
  // Values in (-2^31 - 1, 2^31) truncate into range.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The low 32 bits of the truncated 64-bit result, as a phase or seed word.
inline uint32_t low32TruncX86(double v) {
  return static_cast<uint32_t>(static_cast<uint64_t>(truncToInt64X86(v)));
}

}  // namespace sep
