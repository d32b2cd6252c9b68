/*
 * Instantiates the shared curve templates four samples at a time and publishes them as the SSE2
 * loop table.
 */
#include <emmintrin.h>

#include "contour_lanes.h"

namespace contour_shaper {
namespace {

struct Sse2Lanes {
  static constexpr int32_t kFloats = 4;
  static __m128 loadSingles(const float* p) { return _mm_loadu_ps(p); }
  static void storeSingles(float* p, __m128 v) { _mm_storeu_ps(p, v); }
  static __m128d widen(const float* p) {
    // Reads just 8 bytes: a 16-byte load for the upper half could run past the input.
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
  }
  static void narrowStore(float* p, __m128d lo, __m128d hi) {
    _mm_storeu_ps(p, _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)));
  }
};

}  // namespace

const CurveLoops kSse2Loops = curveLoopsFor<Sse2Lanes>();

}  // namespace contour_shaper
