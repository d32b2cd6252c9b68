// Built with -mavx2 -mno-fma: only called where the processor has AVX2 and
// the system saves YMM state. The compiler ends each function with
// vzeroupper, so no SSE code after it pays for dirty upper halves.
#include <immintrin.h>

#include "contour_lanes.h"

namespace contour_shaper {
namespace {

struct Avx2Lanes {
  static constexpr int32_t kFloats = 8;
  static __m256 loadSingles(const float* p) { return _mm256_loadu_ps(p); }
  static void storeSingles(float* p, __m256 v) { _mm256_storeu_ps(p, v); }
  static __m256d widen(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
  static void narrowStore(float* p, __m256d lo, __m256d hi) {
    _mm_storeu_ps(p, _mm256_cvtpd_ps(lo));
    _mm_storeu_ps(p + 4, _mm256_cvtpd_ps(hi));
  }
};

}  // namespace

const CurveLoops kAvx2Loops = curveLoopsFor<Avx2Lanes>();

}  // namespace contour_shaper
