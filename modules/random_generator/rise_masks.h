// Rising edges of Gate and Plant, 32 samples at a time, and the held
// output written as vectors between them. A rise is a sample above 0 after
// one that is not; the compare is ordered, so a NaN is never above 0.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "platform/lane_masks.h"

namespace random_generator {

constexpr int32_t kMaskLanes = 32;

// Bit k set when x[k] > 0, for k in [0, 16).
inline uint32_t aboveZero16(const float* x) {
  const __m128 zero = _mm_setzero_ps();
  const __m128i a = _mm_castps_si128(_mm_cmpgt_ps(_mm_loadu_ps(x + 0), zero));
  const __m128i b = _mm_castps_si128(_mm_cmpgt_ps(_mm_loadu_ps(x + 4), zero));
  const __m128i c = _mm_castps_si128(_mm_cmpgt_ps(_mm_loadu_ps(x + 8), zero));
  const __m128i d = _mm_castps_si128(_mm_cmpgt_ps(_mm_loadu_ps(x + 12), zero));
  return platform::laneBits16(a, b, c, d);
}

// Bit k set when x[k] > 0, for k in [0, 32).
inline uint32_t aboveZero(const float* x) { return aboveZero16(x) | (aboveZero16(x + 16) << 16); }

// out[from, 32) := v.
inline void holdFrom(float* out, int32_t from, float v) {
  int32_t j = from;
  for (; j & 3; ++j) out[j] = v;
  const __m128 held = _mm_set1_ps(v);
  for (; j < kMaskLanes; j += 4) _mm_storeu_ps(out + j, held);
}

}  // namespace random_generator
