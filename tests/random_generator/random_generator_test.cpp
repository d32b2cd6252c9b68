// MW-Dice driven through the raw host: seeding, Gate and Plant edges,
// Level per stretch, the shared zero-seed source and the output's status.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "host/raw/second_interface_module.h"
#include "reference_generator.h"

namespace {

using host::raw::Host;
using host::raw::SepModule;

// The values are the module's own pin numbers, used for buffers, pin changes and queries alike, so
// their order must match the rows checked in the first test. PINS is the count and so also the
// first index that is no pin.
enum : int32_t { GATE = 0, LEVEL = 1, OUTPUT = 2, SEED = 3, PLANT = 4, PINS = 5 };
constexpr int32_t kBlock = 64;

using dice_reference::next;
using dice_reference::valueOf;

// The library is opened once for a whole suite, while each test builds its own Host and SepModule
// as locals, so generator state does not pass between tests except through what the library itself
// shares, the zero-seed source.
class DiceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { s_file = host::PluginFile::open(PLUGIN_RANDOM_GENERATOR); }
  static void TearDownTestSuite() { s_file.reset(); }

  // An opened instance with every input constant: Gate 0, Level 1.0, Seed.
  static void prepare(SepModule& dice, Host& host, float seed) {
    // Level and Seed are filled before open(), so the instance finds them whenever it first reads
    // them. Gate and Plant are not written here and keep the fresh Host's zeros. A test that wants
    // another Level overwrites the buffer afterwards, before it runs a block.
    std::fill(host.buffer(LEVEL).begin(), host.buffer(LEVEL).end(), 1.0f);
    std::fill(host.buffer(SEED).begin(), host.buffer(SEED).end(), seed);
    dice.open();
  }
  // Gate rises on every other sample from the first: 0 -> 1 edges at even k.
  static void gateEveryOtherSample(Host& host) {
    // A block of 64 holds 32 rises. It ends low on sample 63, so running the same buffer again
    // begins with another rise on sample 0.
    for (int32_t k = 0; k < kBlock; ++k) host.buffer(GATE)[static_cast<size_t>(k)] = k % 2 ? 0.0f : 1.0f;
  }

  static inline std::shared_ptr<host::PluginFile> s_file;
};

TEST_F(DiceTest, DescribesItselfAndItsPins) {
  ASSERT_NE(s_file->main, nullptr);
  Host host(PINS);
  SepModule dice(*s_file, &host);
  EXPECT_EQ(dice.record()->module_number, 0x3BFF33F6u);
  // The numbers are markers put in before the call: flags and sdk_version must still read 8 and 9
  // afterwards, which shows that the module leaves those two fields alone.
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
  // Rows stand in pin order, since the loop uses the pin index to pick one. A nullptr here matches
  // either a null pointer or an empty string from the module, because both sides are turned into
  // "" before the comparison.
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
  // Index 5 is one past Plant, and the module must answer 0 for it instead of 1.
  EXPECT_EQ(dice.dispatch(sep::DISP_GET_PIN_PROPERTIES, PINS, 0, &p), 0);
}

TEST_F(DiceTest, OpenAnnouncesTheOutputChangedOnceAtTheClock) {
  Host host(PINS);
  SepModule dice(*s_file, &host);
  // The clock is set before open() because the announcement made there carries it as its
  // timestamp, which the recorded call keeps in ptr.
  host.answers.sample_clock = 777;
  dice.open();
  const auto statuses = host.calls().withOpcode(sep::HOST_PIN_STATUS);
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0].index, OUTPUT);
  EXPECT_EQ(statuses[0].value, PS_CHANGED_ONCE);
  EXPECT_EQ(statuses[0].ptr, 777u);
}

// Seed sample -> generator state, checked through the first two values drawn.
struct SeedCase {
  float seed;
  uint32_t state;
};

// The state is ten times the sample, cut towards zero to a 64-bit integer, of which the low 32
// bits are kept: -0.15 gives -1.5, then -1, then 0xFFFFFFFF. The 0.7 row needs the product in more
// than float precision, where it would round to 7. Rows that end in state 0 go on from 0 itself
// and do not turn to the shared source, which serves a Seed of zero.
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
  Host host(PINS, kBlock);
  SepModule dice(*s_file, &host);
  prepare(dice, host, c.seed);
  gateEveryOtherSample(host);
  dice.runBlock(kBlock);
  const std::vector<float>& out = host.buffer(OUTPUT);
  const uint32_t x1 = next(c.state);
  // Exact comparison holds because Level is 1.0, so the output is r itself. The low 23 bits of a
  // state alone decide the values drawn after it.
  EXPECT_EQ(out[0], valueOf(x1)) << "seed " << c.seed;
  EXPECT_EQ(out[1], valueOf(x1)) << "seed " << c.seed << ": a held value";
  EXPECT_EQ(out[2], valueOf(next(x1))) << "seed " << c.seed;
}

INSTANTIATE_TEST_SUITE_P(Seeds, DiceSeedTest, testing::ValuesIn(kSeedCases));

TEST_F(DiceTest, SeedOfOneVoltGivesTheDocumentedFirstValue) {
  Host host(PINS, kBlock);
  SepModule dice(*s_file, &host);
  prepare(dice, host, 0.1f);
  std::fill(host.buffer(LEVEL).begin(), host.buffer(LEVEL).end(), 0.8f);
  host.buffer(GATE)[5] = 1.0f;
  dice.runBlock(kBlock);
  EXPECT_EQ(host.buffer(OUTPUT)[4], 0.0f) << "r is 0 until the first edge";
  EXPECT_EQ(next(1), 0x3C88596Cu);
  // The low 23 bits of 0x3C88596C are 0x08596C, or 547180. Divided by 2^23 that is 0.0652289, and
  // 1.0652289 - 1.5 = -0.4347711. The tolerance covers the rounded decimal.
  EXPECT_NEAR(host.buffer(OUTPUT)[5], -0.4347711f * 0.8f, 1e-6f);
  EXPECT_EQ(host.buffer(OUTPUT)[5], host.buffer(OUTPUT)[6]) << "Gate falling draws nothing";
}

TEST_F(DiceTest, GateHeldHighDrawsOneValueAndTheNextRiseTheNext) {
  Host host(PINS, kBlock);
  SepModule dice(*s_file, &host);
  prepare(dice, host, 0.1f);
  auto& gate = host.buffer(GATE);
  std::fill(gate.begin(), gate.begin() + 40, 1.0f);  // high from sample 0: a rise after open
  gate[50] = 1.0f;
  dice.runBlock(kBlock);
  const auto& out = host.buffer(OUTPUT);
  // Gate falls at sample 40, yet the first value is still expected up to sample 49: a fall neither
  // draws nor clears.
  for (size_t k = 0; k < 50; ++k) ASSERT_EQ(out[k], valueOf(next(1))) << "sample " << k;
  EXPECT_EQ(out[50], valueOf(next(next(1))));
  // Gate stays high into the next block: no new edge there.
  gate.assign(kBlock, 1.0f);
  dice.runBlock(kBlock);
  // Gate was 0 at the end of the previous block, so its 1 on sample 0 is a rise and draws the
  // third value. The module must carry the last Gate sample over from block to block to see it.
  EXPECT_EQ(out[0], valueOf(next(next(next(1)))));
  EXPECT_EQ(out[63], out[0]);
}

TEST_F(DiceTest, PlantAndGateOnOneSampleReseedThenDraw) {
  Host host(PINS, kBlock);
  SepModule dice(*s_file, &host);
  prepare(dice, host, 0.1f);
  gateEveryOtherSample(host);
  host.buffer(PLANT)[10] = 1.0f;  // with a Gate rise on the same sample
  host.buffer(PLANT)[11] = 1.0f;  // held: no second plant
  dice.runBlock(kBlock);
  const auto& out = host.buffer(OUTPUT);
  // Rises at 0, 2, 4, 6 and 8 make five steps from state 1. Sample 10 then shows the first value
  // again, where drawing before reseeding would show the sixth. A second plant at 11 would make
  // sample 12 repeat the first value instead of giving the second.
  EXPECT_EQ(out[8], valueOf(next(next(next(next(next(1)))))));
  EXPECT_EQ(out[10], valueOf(next(1)));
  EXPECT_EQ(out[12], valueOf(next(next(1))));
}

TEST_F(DiceTest, PlantReadsTheSeedAtItsOwnSample) {
  Host host(PINS, kBlock);
  SepModule dice(*s_file, &host);
  prepare(dice, host, 0.1f);
  // Seed changes at 20 without effect until Plant rises at 30. A Seed taken at the start of the
  // stretch would give state 1 instead of 0xFFFFFFFF.
  std::fill(host.buffer(SEED).begin() + 20, host.buffer(SEED).end(), -0.15f);
  host.buffer(PLANT)[30] = 1.0f;
  host.buffer(GATE)[31] = 1.0f;
  dice.runBlock(kBlock);
  EXPECT_EQ(host.buffer(OUTPUT)[31], valueOf(next(0xFFFFFFFFu)));
}

TEST_F(DiceTest, LevelIsReadOncePerStretch) {
  Host host(PINS, kBlock);
  SepModule dice(*s_file, &host);
  prepare(dice, host, 0.1f);
  host.buffer(GATE)[0] = 1.0f;
  auto& level = host.buffer(LEVEL);
  std::fill(level.begin() + 10, level.end(), 0.5f);
  // The posted change, not the new samples in the buffer, is what starts a stretch: Level is 0.5
  // from sample 10 on, but is read at 0 and at 20.
  dice.postPinChange(20, LEVEL, PS_STREAMING);  // splits the block at sample 20
  dice.runBlock(kBlock);
  const auto& out = host.buffer(OUTPUT);
  const float r = valueOf(next(1));
  EXPECT_EQ(out[15], r * 1.0f) << "Level changed inside the stretch: not yet";
  EXPECT_EQ(out[19], r * 1.0f);
  EXPECT_EQ(out[20], r * 0.5f) << "the next stretch reads the new Level";
  EXPECT_EQ(out[63], r * 0.5f);
}

TEST_F(DiceTest, OutputStaysWithinHalfTheLevel) {
  Host host(PINS, kBlock);
  SepModule dice(*s_file, &host);
  prepare(dice, host, 123.4f);
  std::fill(host.buffer(LEVEL).begin(), host.buffer(LEVEL).end(), -1.0f);  // inverted
  gateEveryOtherSample(host);
  for (int block = 0; block < 40; ++block) {
    dice.runBlock(kBlock);
    // r lies in [-0.5, 0.5), its lowest value coming from a mantissa of 0. A Level of -1 mirrors
    // the range, so the open end is now the lower one. Forty blocks of 32 rises check 1280 draws.
    for (float v : host.buffer(OUTPUT)) ASSERT_TRUE(v > -0.5f && v <= 0.5f) << v;
  }
}

TEST_F(DiceTest, ZeroSeedsDrawDifferentSequencesFromTheSharedSource) {
  Host host_a(PINS, kBlock), host_b(PINS, kBlock);
  SepModule a(*s_file, &host_a), b(*s_file, &host_b);
  prepare(a, host_a, 0.0f);
  prepare(b, host_b, 0.0f);
  gateEveryOtherSample(host_a);
  gateEveryOtherSample(host_b);
  a.runBlock(kBlock);
  b.runBlock(kBlock);
  EXPECT_NE(host_a.buffer(OUTPUT), host_b.buffer(OUTPUT));
  // Reopening restarts the sequence from a fresh draw.
  const std::vector<float> first = host_a.buffer(OUTPUT);
  a.open();
  a.runBlock(kBlock);
  EXPECT_NE(host_a.buffer(OUTPUT), first);
}

// Output is Level x r, with Level read once per stretch: it holds still
// between Gate edges unless Level streams, and whatever Gate does only for
// a Level of exactly 0. A negative Level inverts the values, which Gate
// edges go on drawing.
TEST_F(DiceTest, OutputStatusFollowsGateAndLevelUnlessLevelIsZero) {
  struct Case {
    int32_t gate_status;
    float level;
    int32_t level_status;
    int32_t announced;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A streaming Level makes the output stream, even if the Level read is 0. Otherwise a Level
  // equal to 0, -0.0 included, announces one change whatever Gate does, and any other Level passes
  // Gate's status on. NaN does not equal 0, so it belongs to the last group.
  const Case cases[] = {{PS_STREAMING, 1.0f, PS_CHANGED_ONCE, PS_STREAMING},
                        {PS_CHANGED_ONCE, 1.0f, PS_CHANGED_ONCE, PS_CHANGED_ONCE},
                        {PS_QUIET, 1.0f, PS_CHANGED_ONCE, PS_QUIET},
                        {PS_STREAMING, 0.0f, PS_CHANGED_ONCE, PS_CHANGED_ONCE},
                        {PS_STREAMING, -0.0f, PS_QUIET, PS_CHANGED_ONCE},
                        {PS_STREAMING, -0.3f, PS_CHANGED_ONCE, PS_STREAMING},
                        {PS_CHANGED_ONCE, -0.3f, PS_CHANGED_ONCE, PS_CHANGED_ONCE},
                        {PS_STREAMING, nan, PS_CHANGED_ONCE, PS_STREAMING},
                        {PS_CHANGED_ONCE, nan, PS_CHANGED_ONCE, PS_CHANGED_ONCE},
                        {PS_CHANGED_ONCE, 0.5f, PS_STREAMING, PS_STREAMING},
                        {PS_QUIET, 0.0f, PS_STREAMING, PS_STREAMING},
                        {PS_QUIET, -0.5f, PS_STREAMING, PS_STREAMING}};
  for (const Case& c : cases) {
    Host host(PINS, kBlock);
    SepModule dice(*s_file, &host);
    prepare(dice, host, 0.1f);
    std::fill(host.buffer(LEVEL).begin(), host.buffer(LEVEL).end(), c.level);
    // Level changes at clock 2 and Gate at clock 3, each bringing one announcement. The second is
    // the one made with both statuses known, hence the index 1 and the timestamp 3 below.
    dice.postPinChange(2, LEVEL, c.level_status);
    dice.postPinChange(3, GATE, c.gate_status);
    // Drops the announcement made by open(), which would otherwise shift the count and the
    // indices.
    host.calls().clear();
    dice.runBlock(kBlock);
    const auto statuses = host.calls().withOpcode(sep::HOST_PIN_STATUS);
    ASSERT_EQ(statuses.size(), 2u) << "gate " << c.gate_status << " level " << c.level;
    EXPECT_EQ(statuses[1].index, OUTPUT);
    EXPECT_EQ(statuses[1].value, c.announced)
        << "gate " << c.gate_status << " level " << c.level << " level status " << c.level_status;
    EXPECT_EQ(statuses[1].ptr, 3u);
  }
}

TEST_F(DiceTest, QuietGateLetsTheModuleSleepAfterOneBlock) {
  Host host(PINS, kBlock);
  SepModule dice(*s_file, &host);
  prepare(dice, host, 0.1f);
  dice.postPinChange(0, GATE, PS_CHANGED_ONCE);
  host.calls().clear();
  // Two calls of 32 samples make up one block of 64. The request may come only after a whole block
  // of still output, since the engine goes on using the samples last written once the module
  // sleeps.
  dice.runBlock(kBlock / 2);
  EXPECT_TRUE(host.calls().withOpcode(sep::HOST_SLEEP).empty());
  dice.runBlock(kBlock / 2);
  EXPECT_EQ(host.calls().withOpcode(sep::HOST_SLEEP).size(), 1u);
  // Streaming again: no more sleep.
  dice.postPinChange(host.answers.sample_clock, GATE, PS_STREAMING);
  host.calls().clear();
  dice.runBlock(kBlock);
  EXPECT_TRUE(host.calls().withOpcode(sep::HOST_SLEEP).empty());
}

TEST_F(DiceTest, NonFiniteInputsGiveResultsWithoutFaults) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Host host(PINS, kBlock);
  SepModule dice(*s_file, &host);
  prepare(dice, host, 0.1f);
  for (int32_t k = 0; k < kBlock; ++k) {
    const size_t i = static_cast<size_t>(k);
    // The pattern NaN, +inf, -inf gives a rise at each +inf, since neither NaN nor -inf is above
    // 0. Plant rises on even samples, where Seed is -inf and so sets state 0.
    host.buffer(GATE)[i] = (k % 3 == 0) ? nan : (k % 3 == 1 ? inf : -inf);
    host.buffer(PLANT)[i] = (k % 2) ? nan : 1.0e30f;
    host.buffer(SEED)[i] = (k % 2) ? nan : -inf;
  }
  dice.runBlock(kBlock);
  // The second run starts with the NaN samples that ended the first as its previous Gate and Plant
  // values.
  dice.runBlock(kBlock);
  // A NaN output would fail here too, because both comparisons are false for it.
  for (float v : host.buffer(OUTPUT)) EXPECT_TRUE(v >= -0.5f && v < 0.5f) << v;
}

}  // namespace
