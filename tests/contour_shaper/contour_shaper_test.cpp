// The contour shaper driven through the stand-in host: the ten curves
// against a double-precision reference, bit for bit; output statuses; the
// sleep countdown; the floating-point control state around the square-root
// curves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../platform/thread_fp_state.h"
#include "float_bits.h"
#include "host/patch.h"
#include "host/sem_instance.h"

namespace {

using host::Patch;
using host::SemInstance;

constexpr int32_t kIn = 0, kType = 1, kOut = 2;

const char* const kCurveNames[] = {"Linear", "Exp",      "Inv.Exp",  "Exp2",      "Root",
                                   "Inv.Root", "Exp.Root", "S_Crv", "Inv.S_Crv", "S_Crv2"};

// The curves as written down: every step in double, one rounding at the end.
float reference(int curve, float xf) {
  const double x = xf;
  const double d = x - 0.5;
  double y = 0.0;
  switch (curve) {
    case 0: return xf;  // the identity copies the sample
    case 1: y = x * x; break;
    case 2: y = 1.0 - (1.0 - x) * (1.0 - x); break;
    case 3: y = (x * x) * (x * x); break;
    case 4: y = 1.0 - std::sqrt(std::fabs(1.0 - x)); break;
    case 5: y = std::sqrt(std::fabs(x)); break;
    case 6: y = (1.0 - std::sqrt(std::fabs(1.0 - x))) * (1.0 - std::sqrt(std::fabs(1.0 - x))); break;
    case 7: y = 0.5 + 2.0 * d * std::fabs(d); break;
    case 8: y = x + d - 2.0 * d * std::fabs(d); break;
    case 9: y = 0.5 + 4.0 * (d * std::fabs(d) * std::fabs(d)); break;
  }
  return static_cast<float>(y);
}

// Bit patterns, so that no value passes through the x87 stack on its way in.
std::vector<uint32_t> inputTable() {
  std::vector<uint32_t> bits;
  for (float v : {0.0f, -0.0f, 1.0f, 0.5f, 0.25f, 0.75f, 0.1f, 0.9f, 0.999999f, 1e-7f, -0.25f,
                  -0.5f, -1.0f, -3.0f, 1.5f, 2.0f, 4.0f, 10.0f, 1e10f, -1e10f, 1e19f, 1e30f,
                  3.4e38f, -3.4e38f, 1.17549435e-38f, 1e-20f, 1e-23f})
    bits.push_back(bitsOf(v));
  for (uint32_t b : {0x00000001u, 0x80000001u, 0x007FFFFFu, 0x807FFFFFu, 0x00400000u,  // denormals
                     0x7F7FFFFFu, 0xFF7FFFFFu,                                         // largest
                     0x7F800000u, 0xFF800000u,                                         // infinities
                     0x7FC00000u, 0xFFC00000u, 0x7FC12345u, 0xFFD00001u,               // quiet NaNs
                     0x7F800001u, 0xFFA00000u})                                        // signalling
    bits.push_back(b);
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<float> envelope(-0.5f, 1.5f);
  for (int k = 0; k < 1500; ++k) bits.push_back(bitsOf(envelope(rng)));
  for (int k = 0; k < 1500; ++k) bits.push_back(static_cast<uint32_t>(rng()));  // any pattern
  return bits;
}

struct Fixture {
  explicit Fixture(int32_t block, int16_t type, bool streaming = true) : patch(44100.0f, block) {
    patch.logCalls();
    shaper = static_cast<SemInstance*>(&patch.add(PLUGIN_CONTOUR_SHAPER));
    shaper->set(kType, type);
    if (streaming)
      shaper->stream(kIn, [](uint32_t c) { return static_cast<float>(c % 7) * 0.125f; });
    else
      shaper->set(kIn, 0.25);
  }
  // Opens and delivers the first statuses with one block.
  void start() {
    const test_fp::HostCall host;
    patch.open();
    patch.run(static_cast<uint64_t>(patch.blockSize()));
  }
  // Shapes the patterns with direct process calls, split at an odd offset
  // inside every block so that start offsets are exercised too.
  std::vector<uint32_t> shape(const std::vector<uint32_t>& in) {
    std::vector<uint32_t> out;
    const int32_t block = patch.blockSize();
    for (size_t pos = 0; pos < in.size(); pos += static_cast<size_t>(block)) {
      const int32_t n = static_cast<int32_t>(std::min(in.size() - pos, static_cast<size_t>(block)));
      std::memcpy(shaper->mutableBuffer(kIn), &in[pos], static_cast<size_t>(n) * 4);
      const int32_t split = std::min(n, 5);
      {
        const test_fp::HostCall host;
        shaper->callProcess(0, split);
        if (n > split) shaper->callProcess(split, n - split);
      }
      const float* o = shaper->buffer(kOut);
      for (int32_t k = 0; k < n; ++k) out.push_back(bitsOf(o[k]));
    }
    return out;
  }
  Patch patch;
  SemInstance* shaper;
};

TEST(ContourShaper, DescribesItself) {
  Fixture f(8, 0);
  ASSERT_EQ(f.shaper->pins().size(), 3u);
  const auto& pins = f.shaper->pins();
  EXPECT_EQ(pins[kIn].label, "Signal_In");
  EXPECT_EQ(pins[kIn].default_text, "0");
  EXPECT_EQ(pins[kType].label, "Contour Type");
  EXPECT_EQ(pins[kType].datatype, DT_CHOICE);
  EXPECT_EQ(pins[kType].default_text, "0");
  EXPECT_EQ(pins[kType].list_text,
            "Linear,Exp,Inv.Exp,Exp2,Root,Inv.Root,Exp.Root,S_Crv,Inv.S_Crv,S_Crv2");
  EXPECT_EQ(pins[kOut].label, "Out");
  EXPECT_EQ(pins[kOut].direction, DR_OUT);
  EXPECT_FALSE(pins[kOut].has_default);
  for (const auto& p : pins) EXPECT_EQ(p.flags, 0) << p.label;
  EXPECT_EQ(f.shaper->moduleName(), "ZT_Bendshaper");
  EXPECT_EQ(f.shaper->moduleId(), "Bendshaper_ZT2003a_PRO");
  EXPECT_EQ(f.shaper->sdkVersion(), 2230);
  EXPECT_EQ(f.shaper->dsp()->magic, 0xFACE3D07u);
  EXPECT_NE(f.shaper->gui(), nullptr);
}

// --- the curves ---

class ContourCurve : public ::testing::TestWithParam<int> {};

TEST_P(ContourCurve, MatchesTheDoublePrecisionReferenceBitForBit) {
  const int curve = GetParam();
  for (int32_t block : {61, 1024}) {
    Fixture f(block, static_cast<int16_t>(curve));
    f.start();
    const auto in = inputTable();
    const auto out = f.shape(in);
    ASSERT_EQ(out.size(), in.size());
    for (size_t k = 0; k < in.size(); ++k) {
      const uint32_t want = curve == 0 ? in[k] : bitsOf(reference(curve, fromBits(in[k])));
      // Of two NaN operands (d and |d|) the one returned depends on the
      // compiler's operand order: a NaN result may differ in its sign only.
      const uint32_t mask = std::isnan(fromBits(want)) && curve != 0 ? 0x7FFFFFFFu : ~0u;
      ASSERT_EQ(out[k] & mask, want & mask) << kCurveNames[curve] << " block " << block << " input 0x"
                              << std::hex << in[k] << " (" << fromBits(in[k]) << ")";
    }
  }
}

TEST_P(ContourCurve, KeepsTheEndPointsAndGivesNoNaNForAFiniteInput) {
  const int curve = GetParam();
  Fixture f(64, static_cast<int16_t>(curve));
  f.start();
  const auto out = f.shape({bitsOf(0.0f), bitsOf(1.0f)});
  EXPECT_EQ(fromBits(out[0]), 0.0f) << kCurveNames[curve];
  EXPECT_EQ(fromBits(out[1]), 1.0f) << kCurveNames[curve];
  std::vector<uint32_t> finite;
  for (uint32_t b : inputTable())
    if (std::isfinite(fromBits(b))) finite.push_back(b);
  for (uint32_t y : f.shape(finite)) ASSERT_FALSE(std::isnan(fromBits(y))) << kCurveNames[curve];
}

INSTANTIATE_TEST_SUITE_P(AllTen, ContourCurve, ::testing::Range(0, 10),
                         [](const auto& info) {
                           std::string name = kCurveNames[info.param];
                           for (char& c : name)
                             if (c == '.') c = '_';
                           return name;
                         });

// Values worked out by hand, so that the reference itself is checked.
struct KnownValue {
  int curve;
  float x;
  float y;
};
constexpr KnownValue kKnownValues[] = {
    {1, 0.5f, 0.25f},    {1, -0.5f, 0.25f},     {2, 0.5f, 0.75f},   {2, 2.0f, 0.0f},
    {3, 0.5f, 0.0625f},  {3, -0.5f, 0.0625f},   {4, 0.75f, 0.5f},   {4, 2.0f, 0.0f},
    {5, 0.25f, 0.5f},    {5, -0.25f, 0.5f},     {5, 4.0f, 2.0f},    {6, 0.75f, 0.25f},
    {7, 0.5f, 0.5f},     {7, 0.75f, 0.625f},    {7, 0.25f, 0.375f}, {8, 0.5f, 0.5f},
    {8, 0.75f, 0.875f},  {8, 0.25f, 0.125f},    {9, 0.5f, 0.5f},    {9, 0.75f, 0.5625f},
    {9, 1.5f, 4.5f},     {9, -0.5f, -3.5f},     {0, -2.0f, -2.0f},  {6, 2.0f, 0.0f},
};

TEST(ContourShaper, HandWorkedValues) {
  for (const auto& k : kKnownValues) {
    Fixture f(16, static_cast<int16_t>(k.curve));
    f.start();
    EXPECT_EQ(fromBits(f.shape({bitsOf(k.x)})[0]), k.y) << kCurveNames[k.curve] << " at " << k.x;
  }
}

// --- types outside the list ---

class ContourOutOfRange : public ::testing::TestWithParam<int16_t> {};

TEST_P(ContourOutOfRange, WritesNothingWhileTheCountdownRuns) {
  const int16_t type = GetParam();
  Fixture f(16, type, /*streaming=*/false);
  f.patch.open();
  float* out = f.shaper->mutableBuffer(kOut);
  for (int k = 0; k < 16; ++k) out[k] = 7.0f + static_cast<float>(k);
  f.patch.run(16);
  for (int k = 0; k < 16; ++k) ASSERT_EQ(out[k], 7.0f + static_cast<float>(k)) << "type " << type;
  EXPECT_EQ(f.shaper->calls().count(HOST_SLEEP), 1u) << "type " << type;
}

INSTANTIATE_TEST_SUITE_P(Types, ContourOutOfRange,
                         ::testing::Values<int16_t>(10, 11, -1, 32767, -32768));

TEST(ContourShaper, SwitchingToAnUnknownTypeKeepsTheLastBlock) {
  Fixture f(8, 1);
  f.patch.record(*f.shaper, kOut);
  f.patch.open();
  f.patch.run(8);
  f.shaper->set(kType, 12, 8);
  f.patch.run(16);
  const auto& out = f.patch.recording(*f.shaper, kOut);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(out[8 + k], out[k]) << k;
    EXPECT_EQ(out[16 + k], out[k]) << k;
  }
}

// --- statuses and sleep ---

TEST(ContourShaper, OutputStatusFollowsTheInputOnly) {
  Fixture f(16, 3);
  f.patch.open();
  f.patch.run(16);
  auto statuses = f.shaper->calls().withOpcode(HOST_PIN_STATUS);
  ASSERT_FALSE(statuses.empty());
  for (const auto& s : statuses) {
    EXPECT_EQ(s.index, kOut);
    EXPECT_EQ(s.value, PS_STREAMING);
    EXPECT_EQ(s.ptr, 0u);
  }
  // A new curve while streaming: still streaming, stamped at the change.
  f.shaper->set(kType, 5, 21);
  f.patch.run(16);
  statuses = f.shaper->calls().withOpcode(HOST_PIN_STATUS);
  EXPECT_EQ(statuses.back().value, PS_STREAMING);
  EXPECT_EQ(statuses.back().ptr, 21u);
  // The input stops streaming at 40: changed once, stamped at 40.
  f.shaper->set(kIn, 0.5, 40);
  f.patch.run(16);
  statuses = f.shaper->calls().withOpcode(HOST_PIN_STATUS);
  EXPECT_EQ(statuses.back().value, PS_CHANGED_ONCE);
  EXPECT_EQ(statuses.back().ptr, 40u);
  EXPECT_EQ(statuses.back().clock, 40u);
}

TEST(ContourShaper, StreamingInputNeverSleeps) {
  Fixture f(16, 7);
  f.patch.open();
  f.patch.run(16 * 20);
  EXPECT_EQ(f.shaper->calls().count(HOST_SLEEP), 0u);
}

TEST(ContourShaper, ComputesOneBlockSizeAfterAChangeThenSleeps) {
  Fixture f(16, 1, /*streaming=*/false);  // constant 0.25, "Exp"
  f.patch.record(*f.shaper, kOut);
  f.patch.open();
  f.patch.run(16);
  auto sleeps = f.shaper->calls().withOpcode(HOST_SLEEP);
  ASSERT_EQ(sleeps.size(), 1u);
  EXPECT_EQ(sleeps[0].clock, 0u);
  f.patch.run(16);
  EXPECT_EQ(f.shaper->samplesSlept(), 16u);

  // "Inv.Exp" at 37: 11 samples in that block, 5 more in the next.
  f.shaper->set(kType, 2, 37);
  f.patch.run(32);
  sleeps = f.shaper->calls().withOpcode(HOST_SLEEP);
  ASSERT_EQ(sleeps.size(), 2u);
  EXPECT_EQ(sleeps[1].clock, 48u);
  const auto& out = f.patch.recording(*f.shaper, kOut);
  for (int k = 0; k < 37; ++k) ASSERT_EQ(out[k], 0.0625f) << k;
  for (int k = 37; k < 64; ++k) ASSERT_EQ(out[k], 0.4375f) << k;

  // Called again regardless, it repeats the request.
  f.shaper->callProcess(0, 4);
  EXPECT_EQ(f.shaper->calls().count(HOST_SLEEP), 3u);
}

// --- floating-point control state ---

using test_fp::State;
using test_fp::describe;
using test_fp::read;
using test_fp::write;

// Round toward zero with the denormal-operand exception unmasked, and the
// x87 at 53-bit precision: a state no default would produce, under which a
// square-root curve traps on a denormal sample unless it masks exceptions.
constexpr State kUnusual{(0x1F80u & ~0x0100u) | 0x6000u, 0x027F};

class ContourSqrtCurve : public ::testing::TestWithParam<int> {};

TEST_P(ContourSqrtCurve, RunsMaskedAndPutsTheStateItFoundBack) {
  const int curve = GetParam();
  test_fp::Guard guard;
  Fixture f(32, static_cast<int16_t>(curve));
  write(kUnusual);
  f.start();
  const std::vector<uint32_t> in = {0x00000001u, 0x807FFFFFu, bitsOf(0.3f), 0x7FC00000u,
                                    bitsOf(2.0f), 0x00400000u};
  const auto out = f.shape(in);
  const State after = read();
  write(guard.saved);
  EXPECT_TRUE(test_fp::sameControl(after, kUnusual)) << kCurveNames[curve] << ": " << describe(after);
  EXPECT_EQ(out.size(), in.size());
}

INSTANTIATE_TEST_SUITE_P(SquareRoots, ContourSqrtCurve, ::testing::Values(4, 5, 6),
                         [](const auto& info) {
                           std::string name = kCurveNames[info.param];
                           for (char& c : name)
                             if (c == '.') c = '_';
                           return name;
                         });

// Whatever state is in force when a block starts, a square-root curve runs
// masked and leaves the state it started in: also when that is the masked
// state itself, or another than the one at open.
TEST(ContourShaper, SquareRootBlocksEndInTheStateTheyStartIn) {
  constexpr State kMaskedUnusual{kUnusual.mxcsr | 0x1F80u, static_cast<uint16_t>(kUnusual.x87 | 0x3F)};
  const struct {
    const char* name;
    State at_block;
  } starts[] = {{"open's", kUnusual}, {"masked", kMaskedUnusual}, {"round-down", test_fp::kRoundDown53}};
  for (int curve : {4, 5, 6}) {
    for (const auto& start : starts) {
      test_fp::Guard guard;
      Fixture f(16, static_cast<int16_t>(curve));
      write(kUnusual);
      f.start();
      write(start.at_block);
      // A denormal sample traps unless the block runs masked.
      f.shape({0x00000001u, bitsOf(0.3f), 0x807FFFFFu, bitsOf(0.7f), 0x00400000u});
      const State after = read();
      write(guard.saved);
      EXPECT_TRUE(test_fp::sameControl(after, start.at_block))
          << kCurveNames[curve] << ", block started in the " << start.name << " state, left "
          << describe(after);
    }
  }
}

// A host opens instances on its interface thread and processes on its audio
// thread, and the two need not run one state. Every call leaves the audio
// thread as it found it, however many instances were opened elsewhere, and
// shapes as it does when the threads agree.
TEST(ContourShaper, ACallOnAnotherThreadLeavesThatThreadsState) {
  for (int curve : {4, 5, 6}) {
    test_fp::Guard guard;
    Fixture here(16, static_cast<int16_t>(curve));
    Fixture there(16, static_cast<int16_t>(curve));
    const std::vector<uint32_t> in = {bitsOf(0.3f), 0x00000001u, bitsOf(0.7f), bitsOf(1.5f),
                                      bitsOf(-0.2f), bitsOf(0.999f)};
    write(test_fp::kRoundDown53);
    here.start();
    const auto agreed = here.shape(in);
    write(test_fp::kDefault);
    there.start();  // opened on the interface thread
    Fixture other(16, 1);
    other.start();  // and one more after it
    write(guard.saved);

    int calls = 0;
    std::vector<uint32_t> shaped;
    std::thread audio([&] {
      write(test_fp::kRoundDown53);
      for (uint32_t x : in) {
        const auto out = there.shape({x});
        shaped.push_back(out.at(0));
        const State after = read();
        ++calls;
        EXPECT_TRUE(test_fp::sameControl(after, test_fp::kRoundDown53))
            << kCurveNames[curve] << ", call " << calls << " left " << describe(after);
      }
    });
    audio.join();
    EXPECT_EQ(calls, static_cast<int>(in.size())) << kCurveNames[curve];
    EXPECT_EQ(shaped, agreed) << kCurveNames[curve];
  }
}

TEST(ContourShaper, CurvesWithoutSquareRootsLeaveTheStateAlone) {
  test_fp::Guard guard;
  Fixture f(16, 7);
  f.start();
  const State mine{(guard.saved.mxcsr & ~0x6000u) | 0x2000u, guard.saved.x87};  // round down
  write(mine);
  f.shape({bitsOf(0.3f), bitsOf(0.9f)});
  const State after = read();
  write(guard.saved);
  EXPECT_TRUE(test_fp::sameControl(after, mine)) << describe(after);
}

}  // namespace
