// The vector path from the forcing variable's value and the processor.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/simd_choice.h"

namespace {

using platform::SimdPath;

struct Choice {
  const char* forced;  // null: the variable is unset
  bool has_avx2;
  SimdPath want;
};

TEST(SimdChoice, ForcedValuesAndTheProcessorDecide) {
  const Choice cases[] = {
      {nullptr, true, SimdPath::kAvx2},   {nullptr, false, SimdPath::kSse2},
      {"sse2", true, SimdPath::kSse2},    {"sse2", false, SimdPath::kSse2},
      {"avx2", true, SimdPath::kAvx2},    {"avx2", false, SimdPath::kSse2},  // never a crash
      {"", true, SimdPath::kAvx2},        {"SSE2", true, SimdPath::kAvx2},
      {"sse2 ", true, SimdPath::kAvx2},   {"sse", true, SimdPath::kAvx2},
      {"avx512", false, SimdPath::kSse2}, {"sse2avx2", true, SimdPath::kAvx2},
  };
  for (const Choice& c : cases)
    EXPECT_EQ(platform::chooseSimdPath(c.forced, c.has_avx2), c.want)
        << (c.forced ? c.forced : "(unset)") << (c.has_avx2 ? " with" : " without") << " AVX2";
}

// What the processor reports is what the load chose when nothing forces.
TEST(SimdChoice, TheLoadsChoiceFollowsTheProcessorUnlessForced) {
  const SimdPath automatic = platform::processorHasAvx2() ? SimdPath::kAvx2 : SimdPath::kSse2;
  const char* forced = std::getenv(platform::kSimdVariable);
  EXPECT_EQ(platform::simdPath(), platform::chooseSimdPath(forced, platform::processorHasAvx2()));
  if (!forced) {
    EXPECT_EQ(platform::simdPath(), automatic);
  }
}

}  // namespace
