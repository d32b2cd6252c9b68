// MW-Dice driven through the scripted host: seeding, Gate and Plant edges,
// Level per stretch, the shared zero-seed source and the output's status.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "sep_test_host.h"

namespace {

using sep_test::SepPluginFile;
using sep_test::SepTestInstance;

enum : int32_t { GATE = 0, LEVEL = 1, OUTPUT = 2, SEED = 3, PLANT = 4, PINS = 5 };
constexpr int32_t kBlock = 64;

// The generator as documented: the reference the plug-in is checked against.
uint32_t next(uint32_t x) { return x * 1664525u + 1013904223u; }
float valueOf(uint32_t x) {
  const uint32_t bits = (x & 0x007FFFFFu) | 0x3F800000u;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f - 1.5f;
}

class DiceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { s_file = new SepPluginFile(PLUGIN_RANDOM_GENERATOR); }
  static void TearDownTestSuite() {
    delete s_file;
    s_file = nullptr;
  }

  // An opened instance with every input constant: Gate 0, Level 1.0, Seed.
  static void prepare(SepTestInstance& dice, float seed) {
    std::fill(dice.buffer(LEVEL).begin(), dice.buffer(LEVEL).end(), 1.0f);
    std::fill(dice.buffer(SEED).begin(), dice.buffer(SEED).end(), seed);
    dice.open();
  }
  // Gate rises on every other sample from the first: 0 -> 1 edges at even k.
  static void gateEveryOtherSample(SepTestInstance& dice) {
    for (int32_t k = 0; k < kBlock; ++k) dice.buffer(GATE)[static_cast<size_t>(k)] = k % 2 ? 0.0f : 1.0f;
  }

  static SepPluginFile* s_file;
};

SepPluginFile* DiceTest::s_file = nullptr;

TEST_F(DiceTest, DescribesItselfAndItsPins) {
  ASSERT_TRUE(s_file->loaded());
  SepTestInstance dice(*s_file, PINS);
  EXPECT_EQ(dice.record()->module_number, 0x3BFF33F6u);
  ModuleProperties properties{nullptr, nullptr, nullptr, 7, 8, 9};
  EXPECT_EQ(dice.dispatch(sep::DISP_GET_MODULE_PROPERTIES, 0, 0, &properties), 1);
  EXPECT_STREQ(properties.name, "MW-Dice");
  EXPECT_STREQ(properties.id, "MW-Dice");
  EXPECT_NE(std::strstr(properties.about, "1.3"), nullptr);
  EXPECT_EQ(properties.flags, 8);
  EXPECT_EQ(properties.sdk_version, 9);
  EXPECT_EQ(dice.dispatch(sep::DISP_QUERY_11), 0);

  struct PinRow {
    const char* name;
    int32_t direction;
    const char* default_value;
    const char* extra;
  };
  const PinRow rows[] = {{"Gate", DR_IN, "0", nullptr},
                         {"Level", DR_IN, "10", nullptr},
                         {"Output", DR_OUT, nullptr, nullptr},
                         {"Seed", DR_IN, "0", "10000,0,10000,0"},
                         {"Plant", DR_IN, "0", nullptr}};
  for (int32_t i = 0; i < PINS; ++i) {
    SEPinProperties p{};
    ASSERT_EQ(dice.dispatch(sep::DISP_GET_PIN_PROPERTIES, i, 0, &p), 1) << "pin " << i;
    EXPECT_STREQ(p.name, rows[i].name) << "pin " << i;
    EXPECT_EQ(p.direction, rows[i].direction) << "pin " << i;
    EXPECT_EQ(p.datatype, DT_FSAMPLE) << "pin " << i;
    EXPECT_EQ(p.flags, 0) << "pin " << i;
    EXPECT_STREQ(p.default_value ? p.default_value : "", rows[i].default_value ? rows[i].default_value : "");
    EXPECT_STREQ(p.datatype_extra ? p.datatype_extra : "", rows[i].extra ? rows[i].extra : "");
  }
  SEPinProperties p{};
  EXPECT_EQ(dice.dispatch(sep::DISP_GET_PIN_PROPERTIES, PINS, 0, &p), 0);
}

TEST_F(DiceTest, OpenAnnouncesTheOutputChangedOnceAtTheClock) {
  SepTestInstance dice(*s_file, PINS);
  dice.setHostClock(777);
  dice.open();
  const auto statuses = dice.callsWith(sep::HOST_PIN_STATUS);
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0].index, OUTPUT);
  EXPECT_EQ(statuses[0].value, PS_CHANGED_ONCE);
  EXPECT_EQ(statuses[0].ptr, 777);
}

// Seed sample -> generator state, checked through the first two values drawn.
struct SeedCase {
  float seed;
  uint32_t state;
};

const SeedCase kSeedCases[] = {
    {0.1f, 1u},                  // 1 V
    {-0.15f, 0xFFFFFFFFu},       // low 32 bits of -1
    {0.7f, 6u},                  // 6.99999988 truncates to 6
    {1000.0f, 10000u},
    {4.0e8f, 4000000000u},       // needs the 64-bit intermediate
    {1.0e30f, 0u},               // tenfold outside the 64-bit range
    {-1.0e30f, 0u},
    {std::numeric_limits<float>::infinity(), 0u},
    {-std::numeric_limits<float>::infinity(), 0u},
    {std::numeric_limits<float>::quiet_NaN(), 0u},
};

class DiceSeedTest : public DiceTest, public testing::WithParamInterface<SeedCase> {};

TEST_P(DiceSeedTest, SeedSetsTheStateFromItsTruncatedTenfold) {
  const SeedCase& c = GetParam();
  SepTestInstance dice(*s_file, PINS, kBlock);
  prepare(dice, c.seed);
  gateEveryOtherSample(dice);
  dice.process(kBlock);
  const std::vector<float>& out = dice.buffer(OUTPUT);
  const uint32_t x1 = next(c.state);
  EXPECT_EQ(out[0], valueOf(x1)) << "seed " << c.seed;
  EXPECT_EQ(out[1], valueOf(x1)) << "seed " << c.seed << ": a held value";
  EXPECT_EQ(out[2], valueOf(next(x1))) << "seed " << c.seed;
}

INSTANTIATE_TEST_SUITE_P(Seeds, DiceSeedTest, testing::ValuesIn(kSeedCases));

TEST_F(DiceTest, SeedOfOneVoltGivesTheDocumentedFirstValue) {
  SepTestInstance dice(*s_file, PINS, kBlock);
  prepare(dice, 0.1f);
  std::fill(dice.buffer(LEVEL).begin(), dice.buffer(LEVEL).end(), 0.8f);
  dice.buffer(GATE)[5] = 1.0f;
  dice.process(kBlock);
  EXPECT_EQ(dice.buffer(OUTPUT)[4], 0.0f) << "r is 0 until the first edge";
  EXPECT_EQ(next(1), 0x3C88596Cu);
  EXPECT_NEAR(dice.buffer(OUTPUT)[5], -0.4347711f * 0.8f, 1e-6f);
  EXPECT_EQ(dice.buffer(OUTPUT)[5], dice.buffer(OUTPUT)[6]) << "Gate falling draws nothing";
}

TEST_F(DiceTest, GateHeldHighDrawsOneValueAndTheNextRiseTheNext) {
  SepTestInstance dice(*s_file, PINS, kBlock);
  prepare(dice, 0.1f);
  auto& gate = dice.buffer(GATE);
  std::fill(gate.begin(), gate.begin() + 40, 1.0f);  // high from sample 0: a rise after open
  gate[50] = 1.0f;
  dice.process(kBlock);
  const auto& out = dice.buffer(OUTPUT);
  for (size_t k = 0; k < 50; ++k) ASSERT_EQ(out[k], valueOf(next(1))) << "sample " << k;
  EXPECT_EQ(out[50], valueOf(next(next(1))));
  // Gate stays high into the next block: no new edge there.
  gate.assign(kBlock, 1.0f);
  dice.process(kBlock);
  EXPECT_EQ(out[0], valueOf(next(next(next(1)))));
  EXPECT_EQ(out[63], out[0]);
}

TEST_F(DiceTest, PlantAndGateOnOneSampleReseedThenDraw) {
  SepTestInstance dice(*s_file, PINS, kBlock);
  prepare(dice, 0.1f);
  gateEveryOtherSample(dice);
  dice.buffer(PLANT)[10] = 1.0f;  // with a Gate rise on the same sample
  dice.buffer(PLANT)[11] = 1.0f;  // held: no second plant
  dice.process(kBlock);
  const auto& out = dice.buffer(OUTPUT);
  EXPECT_EQ(out[8], valueOf(next(next(next(next(next(1)))))));
  EXPECT_EQ(out[10], valueOf(next(1)));
  EXPECT_EQ(out[12], valueOf(next(next(1))));
}

TEST_F(DiceTest, PlantReadsTheSeedAtItsOwnSample) {
  SepTestInstance dice(*s_file, PINS, kBlock);
  prepare(dice, 0.1f);
  std::fill(dice.buffer(SEED).begin() + 20, dice.buffer(SEED).end(), -0.15f);
  dice.buffer(PLANT)[30] = 1.0f;
  dice.buffer(GATE)[31] = 1.0f;
  dice.process(kBlock);
  EXPECT_EQ(dice.buffer(OUTPUT)[31], valueOf(next(0xFFFFFFFFu)));
}

TEST_F(DiceTest, LevelIsReadOncePerStretch) {
  SepTestInstance dice(*s_file, PINS, kBlock);
  prepare(dice, 0.1f);
  dice.buffer(GATE)[0] = 1.0f;
  auto& level = dice.buffer(LEVEL);
  std::fill(level.begin() + 10, level.end(), 0.5f);
  dice.postPinChange(20, LEVEL, PS_STREAMING);  // splits the block at sample 20
  dice.process(kBlock);
  const auto& out = dice.buffer(OUTPUT);
  const float r = valueOf(next(1));
  EXPECT_EQ(out[15], r * 1.0f) << "Level changed inside the stretch: not yet";
  EXPECT_EQ(out[19], r * 1.0f);
  EXPECT_EQ(out[20], r * 0.5f) << "the next stretch reads the new Level";
  EXPECT_EQ(out[63], r * 0.5f);
}

TEST_F(DiceTest, OutputStaysWithinHalfTheLevel) {
  SepTestInstance dice(*s_file, PINS, kBlock);
  prepare(dice, 123.4f);
  std::fill(dice.buffer(LEVEL).begin(), dice.buffer(LEVEL).end(), -1.0f);  // inverted
  gateEveryOtherSample(dice);
  for (int block = 0; block < 40; ++block) {
    dice.process(kBlock);
    for (float v : dice.buffer(OUTPUT)) ASSERT_TRUE(v > -0.5f && v <= 0.5f) << v;
  }
}

TEST_F(DiceTest, ZeroSeedsDrawDifferentSequencesFromTheSharedSource) {
  SepTestInstance a(*s_file, PINS, kBlock), b(*s_file, PINS, kBlock);
  prepare(a, 0.0f);
  prepare(b, 0.0f);
  gateEveryOtherSample(a);
  gateEveryOtherSample(b);
  a.process(kBlock);
  b.process(kBlock);
  EXPECT_NE(a.buffer(OUTPUT), b.buffer(OUTPUT));
  // Reopening restarts the sequence from a fresh draw.
  const std::vector<float> first = a.buffer(OUTPUT);
  a.open();
  a.process(kBlock);
  EXPECT_NE(a.buffer(OUTPUT), first);
}

TEST_F(DiceTest, OutputStatusFollowsGateUnlessLevelIsNotPositive) {
  struct Case {
    int32_t gate_status;
    float level;
    int32_t announced;
  };
  const Case cases[] = {{PS_STREAMING, 1.0f, PS_STREAMING},
                        {PS_CHANGED_ONCE, 1.0f, PS_CHANGED_ONCE},
                        {PS_STREAMING, 0.0f, PS_CHANGED_ONCE},
                        {PS_STREAMING, -0.3f, PS_CHANGED_ONCE},
                        {PS_STREAMING, std::numeric_limits<float>::quiet_NaN(), PS_CHANGED_ONCE}};
  for (const Case& c : cases) {
    SepTestInstance dice(*s_file, PINS, kBlock);
    prepare(dice, 0.1f);
    std::fill(dice.buffer(LEVEL).begin(), dice.buffer(LEVEL).end(), c.level);
    dice.postPinChange(3, GATE, c.gate_status);
    dice.clearCalls();
    dice.process(kBlock);
    const auto statuses = dice.callsWith(sep::HOST_PIN_STATUS);
    ASSERT_EQ(statuses.size(), 1u) << "gate " << c.gate_status << " level " << c.level;
    EXPECT_EQ(statuses[0].index, OUTPUT);
    EXPECT_EQ(statuses[0].value, c.announced) << "gate " << c.gate_status << " level " << c.level;
    EXPECT_EQ(statuses[0].ptr, 3);
  }
}

TEST_F(DiceTest, QuietGateLetsTheModuleSleepAfterOneBlock) {
  SepTestInstance dice(*s_file, PINS, kBlock);
  prepare(dice, 0.1f);
  dice.postPinChange(0, GATE, PS_CHANGED_ONCE);
  dice.clearCalls();
  dice.process(kBlock / 2);
  EXPECT_TRUE(dice.callsWith(sep::HOST_SLEEP).empty());
  dice.process(kBlock / 2);
  EXPECT_EQ(dice.callsWith(sep::HOST_SLEEP).size(), 1u);
  // Streaming again: no more sleep.
  dice.postPinChange(dice.hostClock(), GATE, PS_STREAMING);
  dice.clearCalls();
  dice.process(kBlock);
  EXPECT_TRUE(dice.callsWith(sep::HOST_SLEEP).empty());
}

TEST_F(DiceTest, NonFiniteInputsGiveResultsWithoutFaults) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  SepTestInstance dice(*s_file, PINS, kBlock);
  prepare(dice, 0.1f);
  for (int32_t k = 0; k < kBlock; ++k) {
    const size_t i = static_cast<size_t>(k);
    dice.buffer(GATE)[i] = (k % 3 == 0) ? nan : (k % 3 == 1 ? inf : -inf);
    dice.buffer(PLANT)[i] = (k % 2) ? nan : 1.0e30f;
    dice.buffer(SEED)[i] = (k % 2) ? nan : -inf;
  }
  dice.process(kBlock);
  dice.process(kBlock);
  for (float v : dice.buffer(OUTPUT)) EXPECT_TRUE(v >= -0.5f && v < 0.5f) << v;
}

}  // namespace
