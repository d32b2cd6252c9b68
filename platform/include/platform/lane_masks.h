// Per-sample tests gathered as the bits of one word, 32 samples at a time,
// for the loops that search a buffer for rising edges.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace platform {

// Bit k set when 32-bit lane k of a, b, c, d (lanes 0-3, 4-7, 8-11, 12-15)
// is all ones; each lane must be all ones or all zeros, which the
// saturating packs pass on unchanged.
inline uint32_t laneBits16(__m128i a, __m128i b, __m128i c, __m128i d) {
  return static_cast<uint32_t>(
      _mm_movemask_epi8(_mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d))));
}

// The rises among 32 samples whose test is `bits`: a set bit whose lower
// neighbour is clear, the neighbour of bit 0 being bit 0 of `before`, the
// last sample of the 32 before. `before` becomes this word's last sample.
inline uint32_t risingBits(uint32_t bits, uint32_t& before) {
  const uint32_t rises = bits & ~((bits << 1) | before);
  before = bits >> 31;
  return rises;
}

}  // namespace platform
