// The pulse counter driven through the stand-in host: the edge test, the
// five modes, reset, Active, the random generator and its seed input, the
// order of announcement and count change, sleep, and the count driving the
// list input of another module.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/callback_router.h"
#include "host/engine_observer.h"
#include "host/patch.h"
#include "host/sem_instance.h"

namespace {

using host::Patch;
using host::SemInstance;

// Pin numbers of the counter, used both to address a pin in set() and stream() and as indices into
// pins(), so they must follow the order of the labels that DescribesItself checks.
constexpr int32_t kIn = 0, kStart = 1, kEnd = 2, kReset = 3, kMode = 4, kCount = 5, kActive = 6,
                  kSeed = 7;
// Values of the Mode pin, in the order of its list text. The announcement test also indexes its
// expected counts with the first three.
constexpr int16_t kForward = 0, kBack = 1, kFwdBack = 2, kBackFwd = 3, kRandom = 4;

// Copies the bits instead of converting the number, so a table can name -0.0, a denormal or a NaN
// of either sign exactly.
float fromBits(uint32_t b) {
  float v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// Pulses of one sample, one every `period` samples from clock `first`.
host::Signal pulses(uint32_t period, uint32_t first = 0) {
  return [period, first](uint32_t c) {
    // The comparison has to come first: c - first is unsigned and would wrap for clocks before
    // `first`. With period 8 and first 4 the signal is 1.0 at 4, 12, 20 and 0.0 between, so each
    // pulse is an edge of its own; a period of 1 would merge them into one edge.
    return c >= first && (c - first) % period == 0 ? 1.0f : 0.0f;
  };
}

// One patch holding one counter, with its calls logged. The tests set pins, open the patch
// themselves and then advance the clock; the cast to SemInstance is unchecked and relies on what
// kind of module PLUGIN_PULSE_COUNTER is.
struct Fixture {
  explicit Fixture(int32_t block = 16) : patch(44100.0f, block) {
    patch.logCalls();
    counter = static_cast<SemInstance*>(&patch.add(PLUGIN_PULSE_COUNTER));
  }
  // Reads the output variable as the last run left it, so a test must stop right after the sample
  // it asks about. -1 means that no item is selected; item n of the lists is count n - 1.
  int count() const { return static_cast<int>(counter->variableValue(kCount)); }
  // The count after each edge of a pulse train (edges at 4, 12, 20, ...).
  std::vector<int> countsAfterEdges(int edges) {
    std::vector<int> seen;
    for (int k = 0; k < edges; ++k) {
      // The + 1 takes in the edge's own sample: for k = 0 the run ends at clock 5, with samples 0
      // to 4 processed. It fits a train made with pulses(8, 4) and no other.
      runUntil(4 + 8 * static_cast<uint32_t>(k) + 1);
      seen.push_back(count());
    }
    return seen;
  }
  void runUntil(uint32_t clock) {
    // A clock already reached is left alone; the unsigned difference would otherwise wrap into a
    // huge run.
    if (clock > patch.clock()) patch.run(clock - patch.clock());
  }
  Patch patch;
  SemInstance* counter;
};

// The generator written out: the counts a seed value gives over the range.
std::vector<int> randomCounts(uint32_t seed, int first, int range, int n) {
  std::vector<int> counts;
  for (int k = 0; k < n; ++k) {
    // The multiplication and addition wrap modulo 2^32, which is part of the generator. Each draw
    // starts from the state the one before left.
    seed = seed * 196314165u + 907633515u;
    // Reading the state as signed gives -0.5 up to just under 0.5, so u lies in [0, 1). From seed
    // 0 the first state is 907633515, which gives u = 0.7113; over a range of 63 from 0 that is
    // 44.81, count 45.
    const double u = static_cast<int32_t>(seed) / 4294967296.0 + 0.5;
    // Rounding to nearest makes both ends reachable, each with half the share of an inner count. A
    // negative range works too: first 7 and range -5 give counts 2 to 7.
    counts.push_back(static_cast<int>(std::nearbyint(u * range + first)));
  }
  return counts;
}

TEST(PulseCounter, DescribesItself) {
  Fixture f;
  const auto& pins = f.counter->pins();
  ASSERT_EQ(pins.size(), 8u);
  const char* labels[] = {"Pulse/Osc In", "Start", "End", "Reset (to)", "Mode", "Index:Count",
                          "Active", "Random Seed (ratio)"};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(pins[k].label, labels[k]);
    EXPECT_EQ(pins[k].flags, 0) << labels[k];
  }
  // The first entry fixes the value 1, so Start, End and Reset take items 1 to 64 while the count
  // they lead to runs from 0 to 63.
  std::string items = "1=1";
  for (int k = 2; k <= 64; ++k) items += "," + std::to_string(k);
  EXPECT_EQ(pins[kStart].list_text, items);
  EXPECT_EQ(pins[kEnd].list_text, items);
  EXPECT_EQ(pins[kReset].list_text, items);
  EXPECT_EQ(pins[kMode].list_text, "Forward,Back,Fwd+Back,Back+Fwd,Random");
  EXPECT_EQ(pins[kActive].list_text, "OFF,ON");
  EXPECT_FALSE(pins[kIn].has_default);
  EXPECT_EQ(pins[kStart].default_text, "1");
  EXPECT_EQ(pins[kEnd].default_text, "8");
  EXPECT_EQ(pins[kReset].default_text, "0");
  EXPECT_EQ(pins[kMode].default_text, "0");
  EXPECT_EQ(pins[kActive].default_text, "0");
  EXPECT_EQ(pins[kSeed].default_text, "1.0");
  EXPECT_EQ(pins[kCount].direction, DR_OUT);
  EXPECT_EQ(pins[kCount].datatype, DT_CHOICE);
  EXPECT_FALSE(pins[kCount].has_default);
  EXPECT_EQ(f.counter->moduleName(), "ZT_Tally_Stepper");
  EXPECT_EQ(f.counter->moduleId(), "Tally_Step_SEL_ZT2004");
  EXPECT_EQ(f.counter->sdkVersion(), 2230);
  EXPECT_EQ(f.counter->dsp()->magic, 0x8B0574C0u);
  EXPECT_NE(f.counter->gui(), nullptr);
  EXPECT_EQ(f.count(), -1);  // from creation
}

// --- the edge test ---

struct EdgeCase {
  const char* name;
  std::vector<uint32_t> samples;  // bit patterns; the last one is held
  int edges;
};

// An edge is a positive sample whose predecessor was not positive, and the sign bit decides for
// NaNs. Before the first sample the input counts as not positive, which is why a lone 1.0 gives
// one edge.
const EdgeCase kEdgeCases[] = {
    {"first positive after open", {0x3F800000}, 1},
    {"steady positive counts once", {0x3F800000, 0x3F800000, 0x3F800000}, 1},
    {"zero then positive again", {0x3F800000, 0x00000000, 0x3F800000}, 2},
    {"minus zero is not positive", {0x3F800000, 0x80000000, 0x3F800000}, 2},
    {"minus zero alone", {0x80000000}, 0},
    {"negative straight to positive", {0xBF800000, 0x3F800000, 0xBF800000, 0x3F800000}, 2},
    {"zeros only", {0x00000000, 0x00000000}, 0},
    {"smallest denormal is positive", {0x00000000, 0x00000001}, 1},
    {"NaN with clear sign is positive", {0x00000000, 0x7FC00000, 0x00000000, 0x7FC00001}, 2},
    {"NaN with sign set is not", {0xFFC00000, 0x3F800000, 0xFFC00000, 0x3F800000}, 2},
    {"NaN with sign set after positive", {0x3F800000, 0xFFC00000, 0xFFC00000}, 1},
    {"infinities", {0xFF800000, 0x7F800000, 0xFF800000, 0x7F800000}, 2},
    {"largest float", {0x00000000, 0x7F7FFFFF}, 1},
};

class PulseCounterEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(PulseCounterEdges, CountsPositiveSamplesAfterNonPositiveOnes) {
  const EdgeCase& c = GetParam();
  // Blocks of 1 and 3 samples split the cases across process calls, so the state of the previous
  // sample has to survive from one call to the next.
  for (int32_t block : {1, 3, 16}) {
    Fixture f(block);
    f.counter->set(kEnd, 64);
    f.counter->set(kActive, 1);
    std::vector<float> samples;
    for (uint32_t b : c.samples) samples.push_back(fromBits(b));
    f.counter->streamSamples(kIn, samples);
    f.patch.open();
    // Far longer than any case, so the held last sample is also shown to add no edge.
    f.patch.run(40);
    // The count can stand for the number of edges because Forward from item 1 opens at 0 and adds
    // one per edge, and End at 64 keeps the wrap out of reach.
    EXPECT_EQ(f.count(), c.edges) << c.name << ", block " << block;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PulseCounterEdges, ::testing::ValuesIn(kEdgeCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// --- the modes ---

struct ModeCase {
  const char* name;
  int16_t mode, start, end;
  // Like after_edges, a count from 0, whereas start and end are items from 1.
  int after_mode;              // the count the mode change sets
  std::vector<int> after_edges;
};

// Items 3 to 5 are counts 2 to 4: Forward opens at 2 and goes 3, 4, 2, while Back opens at 4. The
// two-way modes turn without repeating an end, as in 2, 3, 2. With Start above End, Forward stays
// at Start - 1 and Back at End - 1. Random leaves -1 until its first edge draws.
const ModeCase kModeCases[] = {
    {"Forward_defaults", kForward, 1, 8, 0, {1, 2, 3, 4, 5, 6, 7, 0, 1}},
    {"Forward_3_to_5", kForward, 3, 5, 2, {3, 4, 2, 3}},
    {"Back_3_to_5", kBack, 3, 5, 4, {3, 2, 4, 3, 2}},
    {"FwdBack_1_to_4", kFwdBack, 1, 4, 0, {1, 2, 3, 2, 1, 0, 1, 2, 3, 2}},
    {"BackFwd_1_to_4", kBackFwd, 1, 4, 3, {2, 1, 0, 1, 2, 3, 2, 1}},
    {"FwdBack_single_item", kFwdBack, 2, 2, 1, {1, 1, 1}},
    {"Forward_start_above_end_stays", kForward, 5, 2, 4, {4, 4, 4}},
    {"Back_start_above_end_stays", kBack, 5, 2, 1, {1, 1, 1}},
    {"Random_single_item", kRandom, 1, 1, -1, {0, 0, 0, 0, 0, 0}},
    {"Random_single_item_5", kRandom, 5, 5, -1, {4, 4, 4, 4}},
};

class PulseCounterModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(PulseCounterModes, StepsThroughTheRange) {
  const ModeCase& c = GetParam();
  Fixture f(16);
  f.counter->set(kStart, c.start);
  f.counter->set(kEnd, c.end);
  f.counter->set(kMode, c.mode);
  f.counter->set(kActive, 1);
  f.counter->stream(kIn, pulses(8, 4));
  f.patch.open();
  // Processes sample 0 alone, which delivers the opening pin values but comes before the first
  // edge at 4, so the count is the one the mode change set.
  f.patch.runBlock(1);
  EXPECT_EQ(f.count(), c.after_mode) << c.name;
  EXPECT_EQ(f.countsAfterEdges(static_cast<int>(c.after_edges.size())), c.after_edges) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, PulseCounterModes, ::testing::ValuesIn(kModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PulseCounter, AModeOutsideTheListKeepsTheRoutineAndTheCount) {
  Fixture f(16);
  f.counter->set(kStart, 3);
  f.counter->set(kEnd, 5);
  f.counter->set(kMode, kBack);
  f.counter->set(kActive, 1);
  f.counter->stream(kIn, pulses(8, 4));
  f.patch.open();
  f.patch.runBlock(5);  // one edge: 4 -> 3
  EXPECT_EQ(f.count(), 3);
  // Taken after opening, which may itself have switched the process routine; what matters is that
  // mode 9 adds no further switch.
  const size_t changes = f.counter->calls().count(HOST_PROCESS_FUNCTION_CHANGED);
  f.counter->set(kMode, 9, 6);
  f.runUntil(13);  // the edge at 12 still counts back
  EXPECT_EQ(f.count(), 2);
  EXPECT_EQ(f.counter->calls().count(HOST_PROCESS_FUNCTION_CHANGED), changes);
}

TEST(PulseCounter, RandomDrawsFromTheGeneratorWithinTheRangeEitherWayRound) {
  // The pair {8, 3} runs the range backwards: randomCounts gets first 7 and range -5.
  for (auto [start, end] : {std::pair<int16_t, int16_t>{1, 64}, {8, 3}, {2, 5}}) {
    Fixture f(16);
    f.counter->set(kStart, start);
    f.counter->set(kEnd, end);
    f.counter->set(kMode, kRandom);
    f.counter->set(kActive, 1);
    f.counter->set(kSeed, 0.0);  // seed value 0
    f.counter->stream(kIn, pulses(8, 4));
    f.patch.open();
    const auto counts = f.countsAfterEdges(2000);
    EXPECT_EQ(counts, randomCounts(0, start - 1, end - start, 2000)) << start << ".." << end;
    const int lo = std::min(start, end) - 1, hi = std::max(start, end) - 1;
    std::vector<int> hits(static_cast<size_t>(hi - lo + 1));
    for (int c : counts) {
      ASSERT_GE(c, lo);
      ASSERT_LE(c, hi);
      ++hits[static_cast<size_t>(c - lo)];
    }
    // With 64 items an end count has a chance of 1 in 126 per draw, about 16 hits in 2000, so a
    // count with no hit means it can't be reached. The seed is fixed, so the outcome doesn't vary
    // between runs.
    for (int h : hits) EXPECT_GT(h, 0) << start << ".." << end;
  }
}

// --- reset, Active ---

TEST(PulseCounter, ResetJumpsToTheItemAndRestartsTheRandomSequence) {
  Fixture f(16);
  f.counter->set(kEnd, 64);
  f.counter->set(kActive, 1);
  f.counter->set(kMode, kRandom);
  f.counter->stream(kIn, pulses(8, 4));
  f.patch.open();
  f.countsAfterEdges(3);
  // Clock 26 lies between the edges at 20 and 28, so the count seen at 27 comes from the reset
  // alone.
  f.counter->set(kReset, 5, 26);
  f.runUntil(27);
  EXPECT_EQ(f.count(), 4);
  std::vector<int> first;
  for (uint32_t t = 28; t < 28 + 8 * 10; t += 8) {
    f.runUntil(t + 1);
    first.push_back(f.count());
  }
  // The same item again: its value does not change, its status does.
  f.counter->sendStatus(kReset, PS_CHANGED_ONCE, 122);
  f.runUntil(123);
  EXPECT_EQ(f.count(), 4);
  std::vector<int> second;
  for (uint32_t t = 124; t < 124 + 8 * 10; t += 8) {
    f.runUntil(t + 1);
    second.push_back(f.count());
  }
  EXPECT_EQ(first, second);
  // A reset restarts from 270544960, not from the 270544964 that the seed input's default gives at
  // opening; the two expected seeds are not interchangeable.
  EXPECT_EQ(first, randomCounts(270544960u, 0, 63, 10));
}

TEST(PulseCounter, ResetToZeroDoesNothing) {
  Fixture f(16);
  f.counter->set(kActive, 1);
  f.counter->stream(kIn, pulses(8, 4));
  f.patch.open();
  f.countsAfterEdges(3);
  EXPECT_EQ(f.count(), 3);
  // Zero and a negative item both arrive after the edge at 20 and before the one at 28, so an
  // unchanged 3 at clock 27 shows that neither moved the count.
  f.counter->set(kReset, 0, 22);
  f.counter->set(kReset, -4, 23);
  f.runUntil(27);
  EXPECT_EQ(f.count(), 3);
}

TEST(PulseCounter, ActiveOffClearsTheCountAndWaitsForTheInputToFall) {
  Fixture f(16);
  f.counter->set(kStart, 3);
  f.counter->set(kEnd, 5);
  f.counter->set(kActive, 1);
  // Positive from 4 to 39, zero at 40, positive again from 41.
  f.counter->stream(kIn, [](uint32_t c) { return c >= 4 && c != 40 ? 0.7f : 0.0f; });
  f.patch.open();
  f.runUntil(10);
  EXPECT_EQ(f.count(), 3);
  // Counted after the edge at 4 was announced, so the final check leaves room for one more status,
  // that of the edge at 41.
  const size_t statuses = f.counter->calls().count(HOST_PIN_STATUS);
  f.counter->set(kActive, 0, 12);
  f.runUntil(20);
  EXPECT_EQ(f.count(), -1);
  // Switching on again does not put the count back to Start: it stays at -1, and the next edge
  // steps it to 0, below the range's counts 2 to 4.
  f.counter->set(kActive, 1, 20);
  f.runUntil(40);
  EXPECT_EQ(f.count(), -1);  // still positive: no edge
  f.runUntil(42);
  EXPECT_EQ(f.count(), 0);  // the first edge after 0 falls through to 0
  // Only the two edges were announced: not the switch itself.
  EXPECT_EQ(f.counter->calls().count(HOST_PIN_STATUS), statuses + 1);
}

TEST(PulseCounter, WhileOffNothingIsCountedButModeAndResetStillMoveTheCount) {
  Fixture f(16);
  f.counter->set(kEnd, 8);
  f.counter->stream(kIn, pulses(4));
  f.patch.open();
  f.patch.run(64);
  EXPECT_EQ(f.count(), -1);
  // Back sets the count to End - 1 = 7, and the reset below to item 3, count 2. Neither move is
  // announced, hence no HOST_PIN_STATUS at all.
  f.counter->set(kMode, kBack, 64);
  f.patch.run(16);
  EXPECT_EQ(f.count(), 7);
  f.counter->set(kReset, 3, 80);
  f.patch.run(16);
  EXPECT_EQ(f.count(), 2);
  EXPECT_EQ(f.counter->calls().count(HOST_PIN_STATUS), 0u);
}

// --- the "Random Seed (ratio)" input ---

struct SeedCase {
  const char* name;
  float value;
  uint32_t seed;
};

// The seed is the value times 2705449600, truncated to a 64-bit integer, of which the low 32 bits
// are kept: 0.1f gives 270544964 and its negative wraps around. 1e9f still fits in 64 bits; from
// 1e10f the product, about 2.7e19, does not, and the expected seed is 0, as for infinities and
// NaN.
const SeedCase kSeedCases[] = {
    {"one_volt", 0.1f, 270544964u},
    {"zero", 0.0f, 0u},
    {"minus_zero", -0.0f, 0u},
    {"ten_volts", 1.0f, 2705449600u},
    {"minus_one_volt", -0.1f, static_cast<uint32_t>(-270544964)},
    {"large_but_in_range", 1e9f, static_cast<uint32_t>(2705449600000000000ull)},
    {"too_large", 1e10f, 0u},
    {"far_too_large", 1e30f, 0u},
    {"largest_negative", -3.4e38f, 0u},
    {"infinity", std::numeric_limits<float>::infinity(), 0u},
    {"minus_infinity", -std::numeric_limits<float>::infinity(), 0u},
    {"nan", std::numeric_limits<float>::quiet_NaN(), 0u},
    {"denormal", 1e-40f, 0u},
};

class PulseCounterSeeds : public ::testing::TestWithParam<SeedCase> {};

TEST_P(PulseCounterSeeds, SeedValueIsTheScaledInputTruncated) {
  const SeedCase& c = GetParam();
  Fixture f(16);
  f.counter->set(kEnd, 64);
  f.counter->set(kMode, kRandom);
  f.counter->set(kActive, 1);
  f.counter->stream(kIn, pulses(8, 4));
  f.patch.open();
  // The edges at 4, 12 and 20 have drawn from the default seed by now. The one_volt case therefore
  // also shows that setting the value the pin already has restarts the sequence.
  f.runUntil(23);
  // Mid-block: the value at the event's clock is the one read.
  f.counter->set(kSeed, c.value, 23);
  f.runUntil(24);
  std::vector<int> counts;
  for (uint32_t t = 28; t < 28 + 8 * 12; t += 8) {
    f.runUntil(t + 1);
    counts.push_back(f.count());
  }
  EXPECT_EQ(counts, randomCounts(c.seed, 0, 63, 12)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, PulseCounterSeeds, ::testing::ValuesIn(kSeedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The pin's default text is in volts: "1.0" reaches the module as 0.1, the value of the one_volt
// case.
TEST(PulseCounter, DefaultSeedInputGivesTheOneVoltSeed) {
  Fixture f(16);
  f.counter->set(kEnd, 64);
  f.counter->set(kMode, kRandom);
  f.counter->set(kActive, 1);
  f.counter->stream(kIn, pulses(8, 4));
  f.patch.open();
  EXPECT_EQ(f.countsAfterEdges(12), randomCounts(270544964u, 0, 63, 12));
}

// --- announcement: stamp and order ---

// Notes the count at each HOST_PIN_STATUS, as the module sends it.
struct CountAtAnnouncement : host::EngineObserver {
  CountAtAnnouncement(host::Patch& patch, SemInstance* m)
      : count(static_cast<const int16_t*>(m->pins()[kCount].variable_ptr)) {
    patch.setObserver(this);
  }
  void onStatusSent(const host::Instance&, int32_t, int32_t, uint32_t, uint32_t) override {
    seen.push_back(*count);
  }
  // Points at the module's own 16-bit variable, so each callback reads the count as it stands in
  // the middle of the process call.
  const int16_t* count;
  std::vector<int> seen;
};

TEST(PulseCounter, SteppingModesAnnounceBeforeMovingAtTheEdgeClock) {
  for (int16_t mode : {kForward, kBack, kFwdBack}) {
    Fixture f(16);
    f.counter->set(kMode, mode);
    f.counter->set(kActive, 1);
    f.counter->stream(kIn, pulses(7, 3));  // edges at 3, 10, 17, 24
    CountAtAnnouncement probe(f.patch, f.counter);
    f.patch.open();
    f.patch.run(32);
    const auto statuses = f.counter->calls().withOpcode(HOST_PIN_STATUS);
    ASSERT_EQ(statuses.size(), 5u) << "mode " << mode;
    const uint32_t stamps[] = {3, 10, 17, 24, 31};
    // Statuses go out during the process call, so the host's clock is still the start of the
    // block: the edges at 3 and 10 are sent at 0, the other three at 16. Only the stamp carries
    // the edge's own sample.
    const uint32_t call_clocks[] = {0, 0, 16, 16, 16};
    for (size_t k = 0; k < 5; ++k) {
      EXPECT_EQ(statuses[k].index, kCount);
      EXPECT_EQ(statuses[k].value, PS_CHANGED_ONCE);
      EXPECT_EQ(statuses[k].ptr, stamps[k]) << "mode " << mode << " edge " << k;
      EXPECT_EQ(statuses[k].clock, call_clocks[k]) << "mode " << mode << " edge " << k;
    }
    // Indexed by mode value. These are the counts before each step: Forward and Fwd+Back open at
    // 0, Back at End - 1 = 7.
    const std::vector<std::vector<int>> before = {{0, 1, 2, 3, 4}, {7, 6, 5, 4, 3}, {0, 1, 2, 3, 4}};
    EXPECT_EQ(probe.seen, before[static_cast<size_t>(mode)]) << "mode " << mode;
  }
}

TEST(PulseCounter, RandomModeDrawsBeforeAnnouncing) {
  Fixture f(16);
  f.counter->set(kEnd, 64);
  f.counter->set(kMode, kRandom);
  f.counter->set(kActive, 1);
  f.counter->stream(kIn, pulses(7, 3));
  CountAtAnnouncement probe(f.patch, f.counter);
  f.patch.open();
  f.patch.run(32);
  // The first count seen is already the first draw; announcing before drawing would show -1 there.
  EXPECT_EQ(probe.seen, randomCounts(270544964u, 0, 63, 5));
}

// --- sleep ---

TEST(PulseCounter, SleepsOneBlockPlusOneAfterTheLastChangeUnlessCountingAStream) {
  {  // a constant input: 17 samples after the first statuses, then sleep
    Fixture f(16);
    f.counter->set(kActive, 1);
    f.counter->set(kIn, 0.0);
    f.patch.open();
    f.patch.run(16);
    EXPECT_EQ(f.counter->calls().count(HOST_SLEEP), 0u);
    f.patch.run(16);
    const auto sleeps = f.counter->calls().withOpcode(HOST_SLEEP);
    ASSERT_EQ(sleeps.size(), 1u);
    // The 17th sample is the first of the second block, so the request comes in the call that
    // starts at 16.
    EXPECT_EQ(sleeps[0].clock, 16u);
    // A change wakes it for another 17 samples: 16 + 1 at 40, 48.
    f.counter->set(kEnd, 4, 40);
    f.patch.run(32);
    ASSERT_EQ(f.counter->calls().count(HOST_SLEEP), 2u);
    // From 40 the first block has 8 samples left and the next supplies the other 9, so the request
    // falls in the call at 48.
    EXPECT_EQ(f.counter->calls().withOpcode(HOST_SLEEP)[1].clock, 48u);
  }
  {  // a counted stream never sleeps
    Fixture f(16);
    f.counter->set(kActive, 1);
    f.counter->stream(kIn, pulses(5));
    f.patch.open();
    f.patch.run(16 * 20);
    EXPECT_EQ(f.counter->calls().count(HOST_SLEEP), 0u);
  }
  {  // a stream while OFF: sleeps all the same
    Fixture f(16);
    f.counter->stream(kIn, pulses(5));
    f.patch.open();
    f.patch.run(64);
    EXPECT_EQ(f.counter->calls().count(HOST_SLEEP), 1u);
    EXPECT_TRUE(f.counter->sleeping());
  }
}

// --- the count drives another module's list input ---

TEST(PulseCounter, CountSelectsTheShapersCurveAtEachEdge) {
  Patch patch(44100.0f, 16);
  patch.logCalls();
  auto* counter = static_cast<SemInstance*>(&patch.add(PLUGIN_PULSE_COUNTER, "counter"));
  auto* shaper = static_cast<SemInstance*>(&patch.add(PLUGIN_CONTOUR_SHAPER, "shaper"));
  patch.connect(*counter, "Index:Count", *shaper, "Contour Type");
  counter->set(kActive, 1);
  counter->set(kEnd, 10);
  counter->stream(kIn, pulses(20, 10));  // edges at 10, 30, 50, ...
  shaper->stream(0, [](uint32_t) { return 0.25f; });
  patch.record(*shaper, 2);
  patch.open();
  // Ten samples before the first edge and eleven full stretches of 20, so the loop below reads up
  // to sample 229, the last one recorded.
  patch.run(20 * 11 + 10);
  const auto& out = patch.recording(*shaper, 2);
  // Before the first edge the count is -1, no curve: nothing is written.
  for (int k = 0; k < 10; ++k) ASSERT_EQ(out[k], 0.0f) << k;
  // Shaped 0.25 per curve 1, 2, ..., 9, then the wrap to 0 ("Linear").
  const float shaped[] = {0.25f,     0.0625f, 0.4375f, 0.00390625f, 0.1339746f,
                          0.5f,      0.017949192f, 0.375f, 0.125f,   0.4375f};
  for (int edge = 0; edge < 11; ++edge) {
    // The first edge steps the count from 0 to 1, so edge 0 selects curve 1; edge 9 wraps to curve
    // 0 and edge 10 selects curve 1 again.
    const int curve = (edge + 1) % 10;
    for (int k = 0; k < 20; ++k) {
      const size_t at = static_cast<size_t>(10 + 20 * edge + k);
      // Checked from the edge's own sample, mostly in mid-block, so the shaper must switch at the
      // stamped clock and not at a block boundary.
      ASSERT_NEAR(out[at], shaped[curve], 1e-6f) << "edge " << edge << " sample " << at;
    }
  }
  // Eleven edges over ten items end on count 1, and the shaper's list input has to hold the same
  // value.
  EXPECT_EQ(shaper->variableValue(1), 1.0);
}

}  // namespace
