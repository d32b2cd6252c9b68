// The generator as documented: the reference the plug-in is checked against.
#pragma once

#include <cstdint>
#include <cstring>

namespace dice_reference {

constexpr uint32_t kMultiplier = 1664525u, kIncrement = 1013904223u;
constexpr uint32_t kLow23 = 0x007FFFFFu;

inline uint32_t next(uint32_t x) { return x * kMultiplier + kIncrement; }
// The low 23 bits of x as the mantissa of a float in [1, 2), less 1.5.
inline float valueOf(uint32_t x) {
  const uint32_t bits = (x & kLow23) | 0x3F800000u;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f - 1.5f;
}

}  // namespace dice_reference
