// Rising edges of Gate and Plant, 32 samples at a time, and the held
// output written as vectors between them. A rise is a sample above 0 after
// one that is not; the compare is ordered, so a NaN is never above 0.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace random_generator {

constexpr int32_t kMaskLanes = 32;

// Bit k set when x[k] > 0, for k in [0, 16).
inline uint32_t aboveZero16(const float* x) {
  const __m128 zero = _mm_setzero_ps();
  const __m128i a = _mm_castps_si128(_mm_cmpgt_ps(_mm_loadu_ps(x + 0), zero));
  const __m128i b = _mm_castps_si128(_mm_cmpgt_ps(_mm_loadu_ps(x + 4), zero));
  const __m128i c = _mm_castps_si128(_mm_cmpgt_ps(_mm_loadu_ps(x + 8), zero));
  const __m128i d = _mm_castps_si128(_mm_cmpgt_ps(_mm_loadu_ps(x + 12), zero));
  // Masks of all ones or zeros survive the saturating packs unchanged.
  return static_cast<uint32_t>(
      _mm_movemask_epi8(_mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d))));
}

// Bit k set when x[k] > 0, for k in [0, 32).
inline uint32_t aboveZero(const float* x) { return aboveZero16(x) | (aboveZero16(x + 16) << 16); }

// Rises among 32 samples, given which are above 0 and whether the sample
// before the first was (bit 0 of `before`); updates `before` for the next 32.
inline uint32_t risesOf(uint32_t above, uint32_t& before) {
  const uint32_t rises = above & ~((above << 1) | before);
  before = above >> (kMaskLanes - 1);
  return rises;
}

// out[from, 32) := v.
inline void holdFrom(float* out, int32_t from, float v) {
  int32_t j = from;
  for (; j & 3; ++j) out[j] = v;
  const __m128 held = _mm_set1_ps(v);
  for (; j < kMaskLanes; j += 4) _mm_storeu_ps(out + j, held);
}

}  // namespace random_generator
