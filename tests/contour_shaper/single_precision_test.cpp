// The single-precision loops of Exp and Inv.Root rest on two facts: a
// float's square, and its square root, computed in double and rounded to
// float, are the float computation's own results, bits and NaNs included.
// Checked here for every one of the 2^32 patterns under each rounding mode
// and with denormals flushed and read as zero, the states side by side in
// threads of their own (the control state belongs to the thread).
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

struct Square {
  static __m128 single(__m128 f) { return _mm_mul_ps(f, f); }
  static __m128d wide(__m128d d) { return _mm_mul_pd(d, d); }
};
struct SquareRoot {
  static __m128 single(__m128 f) { return _mm_sqrt_ps(f); }
  static __m128d wide(__m128d d) { return _mm_sqrt_pd(d); }
};

// The float operation against cvtps2pd, the double one, cvtpd2ps, four
// patterns a step.
template <class Op>
Mismatches compareEveryPattern(uint32_t mxcsr) {
  const uint32_t saved = _mm_getcsr();
  _mm_setcsr(mxcsr);
  Mismatches found;
  __m128i patterns = _mm_setr_epi32(0, 1, 2, 3);
  const __m128i step = _mm_set1_epi32(4);
  for (uint64_t k = 0; k < (uint64_t{1} << 32); k += 4) {
    const __m128 f = _mm_castsi128_ps(patterns);
    const __m128i single = _mm_castps_si128(Op::single(f));
    const __m128 lo = _mm_cvtpd_ps(Op::wide(_mm_cvtps_pd(f)));
    const __m128 hi = _mm_cvtpd_ps(Op::wide(_mm_cvtps_pd(_mm_movehl_ps(f, f))));
    const __m128i narrowed = _mm_castps_si128(_mm_movelh_ps(lo, hi));
    const int same = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(single, narrowed)));
    for (int lane = 0; lane < 4 && same != 0xF; ++lane) {
      if (same & (1 << lane)) continue;
      if (found.count++ == 0) found.first = static_cast<uint32_t>(k) + static_cast<uint32_t>(lane);
    }
    patterns = _mm_add_epi32(patterns, step);
  }
  _mm_setcsr(saved);
  return found;
}

constexpr uint32_t kFlushAndDaz = 0x8040;
const struct {
  const char* name;
  uint32_t mxcsr;
} kStates[] = {
    {"to nearest", platform::kMxcsrExceptionMasks | 0x0000},
    {"down", platform::kMxcsrExceptionMasks | 0x2000},
    {"up", platform::kMxcsrExceptionMasks | 0x4000},
    {"toward zero", platform::kMxcsrExceptionMasks | platform::kMxcsrRoundTowardZero},
    {"to nearest, denormals flushed and read as zero", platform::kMxcsrExceptionMasks | kFlushAndDaz},
};
constexpr int kStateCount = static_cast<int>(std::size(kStates));

template <class Op>
void expectEveryPatternAlike(const char* op) {
  Mismatches found[kStateCount];
  std::thread workers[kStateCount];
  for (int s = 0; s < kStateCount; ++s)
    workers[s] = std::thread([&found, s] { found[s] = compareEveryPattern<Op>(kStates[s].mxcsr); });
  for (auto& w : workers) w.join();
  for (int s = 0; s < kStateCount; ++s)
    EXPECT_EQ(found[s].count, 0u) << op << ", " << kStates[s].name << ": first at pattern 0x"
                                  << std::hex << found[s].first;
}

TEST(SinglePrecision, SquareEqualsTheDoubleSquareRoundedForEveryPattern) {
  expectEveryPatternAlike<Square>("square");
}

TEST(SinglePrecision, RootEqualsTheDoubleRootRoundedForEveryPattern) {
  expectEveryPatternAlike<SquareRoot>("square root");
}

}  // namespace
