// The vector loops of both instruction sets, called directly and through the
// plug-in on the path MODULES_SIMD forces, against the per-sample definition:
// every sample bit for bit, in calls of every length and start, over many
// starting values of the random inputs.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "contour_curves.h"
#include "contour_kernels.h"
#include "float_bits.h"
#include "host/patch.h"
#include "host/sem_instance.h"
#include "platform/simd_choice.h"
#include "random_samples.h"

namespace {

using namespace contour_shaper;

constexpr int32_t kIn = 0, kType = 1, kOut = 2;
constexpr int32_t kBlock = 1024;
constexpr uint32_t kSentinel = 0x7FBADBADu;  // a signalling NaN no curve writes
constexpr uint32_t kStartingValues = 300;
constexpr int kFirstSCurve = 7;  // S_Crv, Inv.S_Crv and S_Crv2 close the list

const char* const kNames[] = {"Linear",   "Exp",      "Inv_Exp", "Exp2",      "Root",
                              "Inv_Root", "Exp_Root", "S_Crv",   "Inv_S_Crv", "S_Crv2"};

template <class Curve>
uint32_t defined(uint32_t x) {
  return bitsOf(shapeSample<Curve>(fromBits(x)));
}

// The definition of each curve, one sample at a time. The identity passes
// the pattern on whole; its per-sample form is a copy, which the compiler
// may or may not see through in a test build.
using Definition = uint32_t (*)(uint32_t);
const Definition kDefinitions[] = {
    [](uint32_t x) { return x; }, defined<Exp>,    defined<InvExp>,  defined<Exp2>,
    defined<Root>,                defined<InvRoot>, defined<ExpRoot>, defined<SCrv>,
    defined<InvSCrv>,             defined<SCrv2>,
};

bool isNaN(uint32_t b) { return (b & 0x7FFFFFFFu) > 0x7F800000u; }

// The S curves multiply d by |d|: of two NaN operands a multiplication
// returns the one the compiler put first, and the C++ source fixes no order,
// so there the sign of a NaN carried in from the input is free. Everything
// else, payload included, must match.
uint32_t comparedBits(int curve, uint32_t in, uint32_t out) {
  const bool s_curve = curve >= kFirstSCurve;
  return s_curve && isNaN(in) && isNaN(out) ? out & 0x7FFFFFFFu : out;
}

// Runs shape over random calls into a sentinel-filled block and checks every
// sample inside the call against the definition, every sample outside it
// untouched.
template <class Shape>
void checkRandomCalls(int curve, uint32_t starting_value, float* in_buf, float* out_buf,
                      Shape shape) {
  std::mt19937 rng(starting_value);
  uint32_t* in = reinterpret_cast<uint32_t*>(in_buf);
  uint32_t* out = reinterpret_cast<uint32_t*>(out_buf);
  for (int call = 0; call < 12; ++call) {
    const int32_t start = static_cast<int32_t>(rng() % 40);
    const int32_t longest = kBlock - start;
    const int32_t count = call % 3 == 0 ? longest - static_cast<int32_t>(rng() % 3)
                                        : 1 + static_cast<int32_t>(rng() % 70);
    for (int32_t k = 0; k < kBlock; ++k) {
      in[k] = randomSample(rng);
      out[k] = kSentinel;
    }
    shape(start, count);
    for (int32_t k = 0; k < kBlock; ++k) {
      const bool inside = k >= start && k < start + count;
      const uint32_t want = inside ? comparedBits(curve, in[k], kDefinitions[curve](in[k]))
                                   : kSentinel;
      const uint32_t got = inside ? comparedBits(curve, in[k], out[k]) : out[k];
      ASSERT_EQ(got, want) << kNames[curve] << " input 0x" << std::hex << in[k] << " at " << std::dec
                           << k << ", call over [" << start << ", " << start + count
                           << "), starting value " << starting_value;
    }
  }
}

struct LoopCase {
  const char* path;
  const CurveLoops* loops;
  bool runs_here;
};

// The control states the loops may meet: the host's rounding mode and its
// denormal handling reach them unchanged.
struct ControlState {
  const char* name;
  uint32_t mxcsr;
};
const ControlState kControlStates[] = {
    {"Nearest", 0x1F80},           // all exceptions masked, round to nearest
    {"TowardZero", 0x7F80},        // the same, rounding toward zero
    {"FlushAndDaz", 0x9FC0},       // to nearest, denormals flushed and read as zero
};

class CurveLoopsMatch : public ::testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P(CurveLoopsMatch, TheDefinitionOverRandomCalls) {
  const LoopCase cases[] = {{"sse2", &kSse2Loops, true},
                            {"avx2", &kAvx2Loops, platform::processorHasAvx2()}};
  const LoopCase& c = cases[std::get<0>(GetParam())];
  const int curve = std::get<1>(GetParam());
  if (!c.runs_here) GTEST_SKIP() << "no " << c.path << " on this processor";
  const uint32_t saved = _mm_getcsr();
  _mm_setcsr(kControlStates[std::get<2>(GetParam())].mxcsr);
  std::vector<float> in(kBlock), out(kBlock);
  for (uint32_t value = 1; value <= kStartingValues / 3 && !HasFatalFailure(); ++value) {
    checkRandomCalls(curve, value, in.data(), out.data(), [&](int32_t start, int32_t count) {
      c.loops->curve[curve](in.data() + start, out.data() + start, count);
    });
  }
  _mm_setcsr(saved);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, CurveLoopsMatch,
                         ::testing::Combine(::testing::Range(0, 2), ::testing::Range(0, 10),
                                            ::testing::Range(0, 3)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "Avx2_" : "Sse2_") +
                                  kNames[std::get<1>(info.param)] + "_" +
                                  kControlStates[std::get<2>(info.param)].name;
                         });

// The plug-in, on whichever path the environment forces for this run.
class PluginPath : public ::testing::TestWithParam<int> {};

TEST_P(PluginPath, MatchesTheDefinitionOverRandomCalls) {
  const int curve = GetParam();
  host::Patch patch(44100.0f, kBlock);
  auto& shaper = static_cast<host::SemInstance&>(patch.add(PLUGIN_CONTOUR_SHAPER));
  shaper.set(kType, curve);
  shaper.stream(kIn, [](uint32_t c) { return static_cast<float>(c % 5) * 0.25f; });
  patch.open();
  patch.run(kBlock);
  for (uint32_t value = 1; value <= kStartingValues; ++value) {
    checkRandomCalls(curve, value, shaper.mutableBuffer(kIn), shaper.mutableBuffer(kOut),
                     [&](int32_t start, int32_t count) { shaper.callProcess(start, count); });
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(AllTen, PluginPath, ::testing::Range(0, 10),
                         [](const auto& info) { return std::string(kNames[info.param]); });

// The choice this process's environment makes is the one the run asked for:
// a forced AVX2 run on a processor with AVX2 does test the AVX2 loops.
TEST(SimdPathOfThisRun, FollowsTheEnvironment) {
  const char* forced = std::getenv(platform::kSimdVariable);
  const bool avx2 = platform::processorHasAvx2();
  const platform::SimdPath want =
      forced && std::strcmp(forced, "sse2") == 0 ? platform::SimdPath::kSse2
      : avx2                                     ? platform::SimdPath::kAvx2
                                                 : platform::SimdPath::kSse2;
  EXPECT_EQ(platform::simdPath(), want) << (forced ? forced : "(unset)");
  RecordProperty("simd_path", platform::simdPath() == platform::SimdPath::kAvx2 ? "avx2" : "sse2");
}

}  // namespace
