// The single-precision loops of Inv.Root rest on one fact: the double square
// root of a float, rounded to float, is the float square root, bits and NaNs
// included. Checked here for every one of the 2^32 patterns under each
// rounding mode, the four modes side by side in threads of their own (the
// rounding mode belongs to the thread).
#include <gtest/gtest.h>
#include <emmintrin.h>

#include <cstdint>
#include <string>
#include <thread>

#include "platform/fp_control.h"

namespace {

struct Mismatches {
  uint64_t count = 0;
  uint32_t first = 0;
};

// sqrtps against cvtps2pd, sqrtpd, cvtpd2ps, four patterns a step.
Mismatches compareEveryPattern(uint32_t rounding) {
  const uint32_t saved = _mm_getcsr();
  _mm_setcsr((saved & ~platform::kMxcsrRoundingBits) | platform::kMxcsrExceptionMasks | rounding);
  Mismatches found;
  __m128i patterns = _mm_setr_epi32(0, 1, 2, 3);
  const __m128i step = _mm_set1_epi32(4);
  for (uint64_t k = 0; k < (uint64_t{1} << 32); k += 4) {
    const __m128 f = _mm_castsi128_ps(patterns);
    const __m128 single = _mm_sqrt_ps(f);
    const __m128 lo = _mm_cvtpd_ps(_mm_sqrt_pd(_mm_cvtps_pd(f)));
    const __m128 hi = _mm_cvtpd_ps(_mm_sqrt_pd(_mm_cvtps_pd(_mm_movehl_ps(f, f))));
    const __m128i narrowed = _mm_castps_si128(_mm_movelh_ps(lo, hi));
    const int same = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(single), narrowed)));
    if (same != 0xF) {
      for (int lane = 0; lane < 4; ++lane) {
        if (same & (1 << lane)) continue;
        if (found.count++ == 0) found.first = static_cast<uint32_t>(k) + static_cast<uint32_t>(lane);
      }
    }
    patterns = _mm_add_epi32(patterns, step);
  }
  _mm_setcsr(saved);
  return found;
}

TEST(FloatRoot, EqualsTheDoubleRootRoundedForEveryPatternInEveryRoundingMode) {
  const struct {
    const char* name;
    uint32_t bits;
  } modes[] = {{"to nearest", 0x0000}, {"down", 0x2000}, {"up", 0x4000}, {"toward zero", 0x6000}};
  Mismatches found[4];
  std::thread workers[4];
  for (int m = 0; m < 4; ++m)
    workers[m] = std::thread([&found, &modes, m] { found[m] = compareEveryPattern(modes[m].bits); });
  for (auto& w : workers) w.join();
  for (int m = 0; m < 4; ++m)
    EXPECT_EQ(found[m].count, 0u) << "rounding " << modes[m].name << ": first at pattern 0x"
                                  << std::hex << found[m].first;
}

}  // namespace
