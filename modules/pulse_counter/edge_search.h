// The pulse counter's edge test over a stretch of input. A sample is
// positive when its bits, read as a signed 32-bit integer, are above zero:
// sign bit clear and not +0.0 (-0.0 has its sign set), so a NaN with a clear
// sign bit counts. An edge is a positive sample after one that is not.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "platform/lane_masks.h"

namespace pulse_counter {

inline bool isPositive(uint32_t bits) { return static_cast<int32_t>(bits) > 0; }

inline uint32_t bitsOf(const float& v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Calls on_edge(i) for each edge in in[0, count), in order, with `previous`
// the bits of the sample before in[0]; returns the bits of the last sample
// (`previous` when count is 0). One sample at a time: the definition.
template <class OnEdge>
inline uint32_t forEachEdgePerSample(const float* in, int32_t count, uint32_t previous,
                                     OnEdge&& on_edge) {
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t x = bitsOf(in[i]);
    if (isPositive(x) && !isPositive(previous)) on_edge(i);
    previous = x;
  }
  return previous;
}

// Bit k set when the bits of x[k] are positive, for k in [0, 16).
inline uint32_t positive16(const float* x) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i* p = reinterpret_cast<const __m128i*>(x);
  return platform::laneBits16(
      _mm_cmpgt_epi32(_mm_loadu_si128(p + 0), zero), _mm_cmpgt_epi32(_mm_loadu_si128(p + 1), zero),
      _mm_cmpgt_epi32(_mm_loadu_si128(p + 2), zero), _mm_cmpgt_epi32(_mm_loadu_si128(p + 3), zero));
}

// The same, 32 samples at a time: one bit per sample says positive, and an
// edge is a set bit whose lower neighbour (or carry from the stretch before)
// is clear. Stretches without an edge cost only the compares.
template <class OnEdge>
inline uint32_t forEachEdge(const float* in, int32_t count, uint32_t previous, OnEdge&& on_edge) {
  constexpr int32_t kLanes = 32;
  uint32_t carry = isPositive(previous) ? 1u : 0u;
  int32_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    const uint32_t positive = positive16(in + i) | (positive16(in + i + 16) << 16);
    uint32_t edges = platform::risingBits(positive, carry);
    while (edges) {
      on_edge(i + __builtin_ctz(edges));
      edges &= edges - 1;
    }
  }
  const uint32_t before_tail = i > 0 ? bitsOf(in[i - 1]) : previous;
  return forEachEdgePerSample(in + i, count - i, before_tail, [&](int32_t k) { on_edge(i + k); });
}

}  // namespace pulse_counter
