// Random input samples as bit patterns, weighted toward the values where a
// vector loop could part from the per-sample definition: NaNs of both kinds
// and signs, infinities, denormals, signed zeros, the curves' fixed points
// and their neighbours, envelope values and values far beyond them.
#pragma once

#include <cstdint>
#include <random>

#include "float_bits.h"

inline uint32_t randomSample(std::mt19937& rng) {
  static constexpr uint32_t kSpecial[] = {
      0x00000000u, 0x80000000u, 0x3F800000u, 0xBF800000u, 0x3F000000u, 0xBF000000u,
      0x7F800000u, 0xFF800000u, 0x7F7FFFFFu, 0xFF7FFFFFu, 0x00800000u, 0x80800000u,
      0x7FC00000u, 0xFFC00000u, 0x7F800001u, 0xFF800001u, 0x5F800000u, 0x1F800000u,
  };
  const uint32_t r = static_cast<uint32_t>(rng());
  const uint32_t sign = r & 0x80000000u;
  const uint32_t mantissa = r & 0x007FFFFFu;
  switch (rng() % 10) {
    case 0: return kSpecial[r % std::size(kSpecial)];
    case 1: return sign | mantissa;                                 // denormal or zero
    case 2: return sign | 0x7F800000u | mantissa | (1u + r % 2);    // NaN, quiet or signalling
    case 3: return kSpecial[2 + r % 4] + (r >> 8) % 9 - 4;          // beside 0.5 and 1
    case 4: return sign | ((118u + (r >> 23) % 11u) << 23) | mantissa;  // about 2^-9 to 2^1
    case 5:
    case 6: return bitsOf(std::uniform_real_distribution<float>(0.0f, 1.0f)(rng));
    case 7: return bitsOf(std::uniform_real_distribution<float>(-3.0f, 4.0f)(rng));
    default: return r;  // any pattern
  }
}
