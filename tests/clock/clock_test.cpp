// MW Ticker driven through the raw host: square wave, impulses every
// Cycles cycles, reset, mode and the status it announces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "host/raw/second_interface_module.h"
#include "reference_clock.h"

namespace {

using host::raw::Host;
using host::raw::SepModule;

enum : int32_t { FREQ = 0, RESET = 1, CYCLES = 2, CLOCK = 3, IMPULSE = 4, MODE = 5, PINS = 6 };
constexpr int32_t kBlock = 64;
// At 40 Hz the phase factor is exactly 2^30: Freq 1.0 makes a 4-sample cycle.
constexpr float kQuarterRate = 40.0f;

class ClockTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { s_file = host::PluginFile::open(PLUGIN_CLOCK); }
  static void TearDownTestSuite() { s_file.reset(); }

  static void fill(Host& host, int32_t pin, float value) {
    std::fill(host.buffer(pin).begin(), host.buffer(pin).end(), value);
  }
  // Runs blocks and collects both outputs.
  static void run(SepModule& clock, Host& host, int32_t blocks, std::vector<float>& wave,
                  std::vector<float>& impulse) {
    for (int32_t b = 0; b < blocks; ++b) {
      clock.runBlock(kBlock);
      wave.insert(wave.end(), host.buffer(CLOCK).begin(), host.buffer(CLOCK).end());
      impulse.insert(impulse.end(), host.buffer(IMPULSE).begin(), host.buffer(IMPULSE).end());
    }
  }
  static std::vector<size_t> impulseSamples(const std::vector<float>& impulse) {
    std::vector<size_t> at;
    for (size_t k = 0; k < impulse.size(); ++k) {
      if (impulse[k] == 0.5f) {
        at.push_back(k);
      } else {
        EXPECT_EQ(impulse[k], 0.0f) << "sample " << k;
      }
    }
    return at;
  }

  static inline std::shared_ptr<host::PluginFile> s_file;
};

TEST_F(ClockTest, DescribesItselfAndItsPins) {
  ASSERT_NE(s_file->main, nullptr);
  Host host(PINS);
  SepModule clock(*s_file, &host);
  EXPECT_EQ(clock.record()->module_number, 0x11E85057u);
  ModuleProperties properties{nullptr, nullptr, nullptr, 7, 8, 9};
  EXPECT_EQ(clock.dispatch(sep::DISP_GET_MODULE_PROPERTIES, 0, 0, &properties), 1);
  EXPECT_STREQ(properties.name, "Clock");
  EXPECT_STREQ(properties.id, "MW Ticker");
  EXPECT_NE(std::strstr(properties.about, "1.3"), nullptr);
  EXPECT_EQ(properties.reserved, 7);
  EXPECT_EQ(properties.sdk_version, 9);
  EXPECT_EQ(clock.dispatch(sep::DISP_QUERY_11), 1001);

  struct PinRow {
    const char* name;
    int32_t direction;
    int32_t datatype;
    const char* default_value;
    const char* extra;
  };
  const PinRow rows[] = {{"Freq", DR_IN, DT_FSAMPLE, "0", ""},
                         {"Reset", DR_IN, DT_FSAMPLE, "0", ""},
                         {"Cycles", DR_IN, DT_FSAMPLE, "16", "32,1,32,1"},
                         {"Clock", DR_OUT, DT_FSAMPLE, "", ""},
                         {"Impulse", DR_OUT, DT_FSAMPLE, "", ""},
                         {"Mode", DR_IN, DT_CHOICE, "0", "Hz,BPM"}};
  for (int32_t i = 0; i < PINS; ++i) {
    SEPinProperties p{};
    ASSERT_EQ(clock.dispatch(sep::DISP_GET_PIN_PROPERTIES, i, 0, &p), 1) << "pin " << i;
    EXPECT_STREQ(p.name, rows[i].name) << "pin " << i;
    EXPECT_EQ(p.direction, rows[i].direction) << "pin " << i;
    EXPECT_EQ(p.datatype, rows[i].datatype) << "pin " << i;
    EXPECT_EQ(p.flags, 0) << "pin " << i;
    EXPECT_STREQ(p.default_value ? p.default_value : "", rows[i].default_value) << "pin " << i;
    EXPECT_STREQ(p.datatype_extra ? p.datatype_extra : "", rows[i].extra) << "pin " << i;
  }
  SEPinProperties p{};
  EXPECT_EQ(clock.dispatch(sep::DISP_GET_PIN_PROPERTIES, PINS, 0, &p), 0);
}

TEST_F(ClockTest, OpenAnnouncesBothOutputsChangedOnce) {
  Host host(PINS);
  SepModule clock(*s_file, &host);
  host.answers.sample_clock = 300;
  clock.open();
  const auto statuses = host.calls().withOpcode(sep::HOST_PIN_STATUS);
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses[0].index, CLOCK);
  EXPECT_EQ(statuses[1].index, IMPULSE);
  for (const auto& s : statuses) {
    EXPECT_EQ(s.value, PS_CHANGED_ONCE);
    EXPECT_EQ(s.ptr, 300u);
  }
}

TEST_F(ClockTest, SquareWaveFollowsTheTopBitOfThePhase) {
  Host host(PINS, kBlock, kQuarterRate);
  SepModule clock(*s_file, &host);
  fill(host, FREQ, 1.0f);
  fill(host, CYCLES, 0.1f);
  clock.open();
  std::vector<float> wave, impulse;
  run(clock, host, 1, wave, impulse);
  for (size_t k = 0; k < wave.size(); ++k)
    ASSERT_EQ(wave[k], (k % 4) < 2 ? 0.5f : -0.5f) << "sample " << k;
}

// Cycles sample -> cycles between impulses, seen on a 4-sample cycle.
struct CyclesCase {
  float cycles;
  int32_t spacing;  // samples between impulses; 0: only the first one
};

const CyclesCase kCyclesCases[] = {
    {1.6f, 64},  // N = 16, the default
    {0.1f, 4},   // N = 1: every cycle start
    {0.0f, 1},   // N = 0: every sample
    {3.2f, 128},
    {0.24f, 8},  // 2.9 truncates to 2
    {std::numeric_limits<float>::quiet_NaN(), 0},  // N = 0x80000000
    {1.0e30f, 0},
    {-1.0e30f, 0},
};

class ClockCyclesTest : public ClockTest, public testing::WithParamInterface<CyclesCase> {};

TEST_P(ClockCyclesTest, ImpulseOnTheFirstSampleOfEveryNthCycle) {
  const CyclesCase& c = GetParam();
  Host host(PINS, kBlock, kQuarterRate);
  SepModule clock(*s_file, &host);
  fill(host, FREQ, 1.0f);
  fill(host, CYCLES, c.cycles);
  clock.open();
  std::vector<float> wave, impulse;
  run(clock, host, 6, wave, impulse);
  std::vector<size_t> expected{0};
  if (c.spacing > 0)
    for (size_t k = static_cast<size_t>(c.spacing); k < impulse.size(); k += static_cast<size_t>(c.spacing))
      expected.push_back(k);
  EXPECT_EQ(impulseSamples(impulse), expected) << "Cycles " << c.cycles;
}

INSTANTIATE_TEST_SUITE_P(Cycles, ClockCyclesTest, testing::ValuesIn(kCyclesCases));

TEST_F(ClockTest, FreqZeroFiresOneImpulseAndHoldsTheLevel) {
  Host host(PINS, kBlock);
  SepModule clock(*s_file, &host);
  fill(host, CYCLES, 0.1f);
  clock.open();
  std::vector<float> wave, impulse;
  run(clock, host, 4, wave, impulse);
  EXPECT_EQ(impulseSamples(impulse), (std::vector<size_t>{0}));
  for (float v : wave) ASSERT_EQ(v, 0.5f);
}

TEST_F(ClockTest, FreqNotAboveZeroAnnouncesChangedOnceAndSleepsAfterOneBlock) {
  Host host(PINS, kBlock);
  SepModule clock(*s_file, &host);
  clock.open();
  clock.postPinChange(0, FREQ, PS_CHANGED_ONCE);
  host.calls().clear();
  clock.runBlock(kBlock / 2);
  const auto statuses = host.calls().withOpcode(sep::HOST_PIN_STATUS);
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses[0].value, PS_CHANGED_ONCE);
  EXPECT_EQ(statuses[1].value, PS_CHANGED_ONCE);
  EXPECT_TRUE(host.calls().withOpcode(sep::HOST_SLEEP).empty());
  clock.runBlock(kBlock / 2);
  EXPECT_EQ(host.calls().withOpcode(sep::HOST_SLEEP).size(), 1u);
  // A positive Freq streams again.
  fill(host, FREQ, 0.2f);
  clock.postPinChange(host.answers.sample_clock, FREQ, PS_STREAMING);
  host.calls().clear();
  clock.runBlock(kBlock);
  EXPECT_EQ(host.calls().withOpcode(sep::HOST_PIN_STATUS)[0].value, PS_STREAMING);
  EXPECT_TRUE(host.calls().withOpcode(sep::HOST_SLEEP).empty());
}

// The impulse a still clock fires is a change of its own: announced on its
// sample, the held levels from the next one, and the count-down to sleep
// runs from there, so that no buffer the host keeps holds the impulse.
TEST_F(ClockTest, StillClockAnnouncesTheHeldLevelsAfterItsImpulse) {
  Host host(PINS, kBlock);
  SepModule clock(*s_file, &host);
  fill(host, CYCLES, 1.6f);
  clock.open();
  clock.postPinChange(0, FREQ, PS_CHANGED_ONCE);
  for (const int32_t offset : {0, 10}) {  // after open; after a Reset rise
    const uint32_t fired = host.answers.sample_clock + static_cast<uint32_t>(offset);
    if (offset > 0) {
      std::fill(host.buffer(RESET).begin() + offset, host.buffer(RESET).end(), 1.0f);
      clock.postPinChange(fired, RESET, PS_CHANGED_ONCE);
    }
    host.calls().clear();
    clock.runBlock(kBlock);
    EXPECT_EQ(impulseSamples(host.buffer(IMPULSE)), (std::vector<size_t>{static_cast<size_t>(offset)}));
    const auto statuses = host.calls().withOpcode(sep::HOST_PIN_STATUS);
    ASSERT_EQ(statuses.size(), 4u) << "impulse at " << fired;
    for (size_t k = 0; k < statuses.size(); ++k) {
      EXPECT_EQ(statuses[k].index, k % 2 ? IMPULSE : CLOCK);
      EXPECT_EQ(statuses[k].value, PS_CHANGED_ONCE);
      EXPECT_EQ(statuses[k].ptr, fired + (k < 2 ? 0u : 1u)) << "impulse at " << fired;
    }
    // A block of samples after the impulse's, and not one fewer.
    for (uint32_t after = kBlock - 1 - static_cast<uint32_t>(offset); after < kBlock; ++after) {
      EXPECT_TRUE(host.calls().withOpcode(sep::HOST_SLEEP).empty()) << after << " samples after " << fired;
      clock.runBlock(1);
    }
    EXPECT_FALSE(host.calls().withOpcode(sep::HOST_SLEEP).empty()) << "impulse at " << fired;
    while (host.answers.sample_clock % kBlock) clock.runBlock(1);
    fill(host, RESET, 0.0f);
    clock.runBlock(kBlock);
  }
}

// Which status a change leaves the outputs in, and whether the clock then
// asks to sleep: only a still pair of outputs is announced changed once,
// and only with Freq and Cycles not streaming may it sleep, for no event
// would wake it when a stream sets the outputs moving.
TEST_F(ClockTest, StatusAndSleepFollowWhatTheOutputsDo) {
  struct Case {
    float freq;
    int32_t freq_status;
    int32_t cycles_status;
    int32_t announced;
    bool sleeps;
  };
  const Case cases[] = {
      {0.0f, PS_CHANGED_ONCE, PS_QUIET, PS_CHANGED_ONCE, true},
      {-0.0f, PS_CHANGED_ONCE, PS_QUIET, PS_CHANGED_ONCE, true},
      {-1.0e-12f, PS_CHANGED_ONCE, PS_QUIET, PS_CHANGED_ONCE, true},  // a step of 0
      {std::numeric_limits<float>::quiet_NaN(), PS_CHANGED_ONCE, PS_QUIET, PS_CHANGED_ONCE, true},
      {0.0f, PS_STREAMING, PS_QUIET, PS_CHANGED_ONCE, false},
      {0.0f, PS_CHANGED_ONCE, PS_STREAMING, PS_CHANGED_ONCE, false},
      {-1.0f, PS_CHANGED_ONCE, PS_QUIET, PS_STREAMING, false},
      {-0.001f, PS_STREAMING, PS_QUIET, PS_STREAMING, false},
      {0.25f, PS_CHANGED_ONCE, PS_QUIET, PS_STREAMING, false},
      {4.0f, PS_CHANGED_ONCE, PS_QUIET, PS_STREAMING, false},  // a step of 2^32: still, yet above 0
  };
  for (const Case& c : cases) {
    Host host(PINS, kBlock, kQuarterRate);
    SepModule clock(*s_file, &host);
    fill(host, FREQ, c.freq);
    fill(host, CYCLES, 0.1f);
    clock.open();
    clock.postPinChange(5, CYCLES, c.cycles_status);
    clock.postPinChange(5, FREQ, c.freq_status);
    host.calls().clear();
    for (int b = 0; b < 10; ++b) clock.runBlock(kBlock);
    const auto statuses = host.calls().withOpcode(sep::HOST_PIN_STATUS);
    ASSERT_GE(statuses.size(), 2u) << "Freq " << c.freq;
    EXPECT_EQ(statuses[statuses.size() - 2].value, c.announced) << "Freq " << c.freq;
    EXPECT_EQ(statuses.back().value, c.announced) << "Freq " << c.freq;
    EXPECT_EQ(host.calls().withOpcode(sep::HOST_SLEEP).empty(), !c.sleeps) << "Freq " << c.freq;
  }
}

// A streaming Freq that stands still and then moves, with no event between:
// the clock announces the move at the first stretch that makes it.
TEST_F(ClockTest, StreamThatStartsMovingIsAnnouncedStreaming) {
  Host host(PINS, kBlock, kQuarterRate);
  SepModule clock(*s_file, &host);
  fill(host, CYCLES, 0.1f);
  clock.open();
  clock.postPinChange(0, FREQ, PS_STREAMING);
  for (int b = 0; b < 4; ++b) clock.runBlock(kBlock);
  fill(host, FREQ, -1.0f);
  host.calls().clear();
  clock.runBlock(kBlock);
  const auto statuses = host.calls().withOpcode(sep::HOST_PIN_STATUS);
  ASSERT_EQ(statuses.size(), 2u);
  for (const auto& s : statuses) {
    EXPECT_EQ(s.value, PS_STREAMING);
    EXPECT_EQ(s.ptr, 4u * kBlock);
  }
  EXPECT_TRUE(host.calls().withOpcode(sep::HOST_SLEEP).empty());
}

// Samples from the start to the first fall of the square wave, and the
// number of rises, over one second at 44100 Hz.
void measure(SepModule& clock, Host& host, size_t& first_fall, int& rises) {
  std::vector<float> wave;
  for (int b = 0; b < 44100 / kBlock + 1; ++b) {
    clock.runBlock(kBlock);
    wave.insert(wave.end(), host.buffer(CLOCK).begin(), host.buffer(CLOCK).end());
  }
  wave.resize(44100);
  first_fall = 0;
  while (first_fall < wave.size() && wave[first_fall] > 0.0f) ++first_fall;
  rises = 0;
  for (size_t k = 1; k < wave.size(); ++k) rises += wave[k - 1] < 0.0f && wave[k] > 0.0f;
}

TEST_F(ClockTest, TwoVoltsInHzModeMakeTwoCyclesPerSecond) {
  Host host(PINS, kBlock, 44100.0f);
  SepModule clock(*s_file, &host);
  fill(host, FREQ, 0.2f);
  clock.open();
  size_t first_fall;
  int rises;
  measure(clock, host, first_fall, rises);
  EXPECT_NEAR(static_cast<double>(first_fall), 11025.0, 1.0) << "half a cycle is 0.25 s";
  EXPECT_EQ(rises, 1) << "the second cycle starts at 0.5 s; the third at 1 s";
}

TEST_F(ClockTest, HundredTwentyVoltsInBpmModeMakeTwoCyclesPerSecond) {
  Host host(PINS, kBlock, 44100.0f);
  SepModule clock(*s_file, &host);
  fill(host, FREQ, 12.0f);
  clock.open();
  clock.postPinChange(0, MODE, PS_CHANGED_ONCE, 1);  // BPM, before the first sample
  size_t first_fall;
  int rises;
  measure(clock, host, first_fall, rises);
  EXPECT_NEAR(static_cast<double>(first_fall), 11025.0, 1.0);
  EXPECT_EQ(rises, 1);
}

TEST_F(ClockTest, ModeIsReadAtOpen) {
  Host host(PINS, kBlock, 44100.0f);
  SepModule clock(*s_file, &host);
  fill(host, FREQ, 12.0f);
  clock.postPinChange(0, MODE, PS_CHANGED_ONCE, 1);
  clock.open();
  clock.runBlock(kBlock);  // the change arrives; factor recomputed
  clock.dispatch(sep::DISP_OPEN);  // and reopening keeps the delivered Mode
  size_t first_fall;
  int rises;
  measure(clock, host, first_fall, rises);
  EXPECT_NEAR(static_cast<double>(first_fall), 11025.0, 1.0) << "BPM from the reopen on";
}

TEST_F(ClockTest, ResetEdgeRestartsTheCycleAndFiresTheImpulse) {
  Host host(PINS, kBlock, kQuarterRate);
  SepModule clock(*s_file, &host);
  fill(host, FREQ, 1.0f);
  fill(host, CYCLES, 3.2f);  // N = 32: no impulse of its own in the second block
  clock.open();
  clock.runBlock(kBlock);
  // Reset rises at sample 10 of the next block, delivered as a change there,
  // where the wave would be in the second half of its cycle.
  std::fill(host.buffer(RESET).begin() + 10, host.buffer(RESET).end(), 1.0f);
  clock.postPinChange(host.answers.sample_clock + 10, RESET, PS_CHANGED_ONCE);
  clock.runBlock(kBlock);
  const auto& out = host.buffer(CLOCK);
  const auto& imp = host.buffer(IMPULSE);
  EXPECT_EQ(out[9], 0.5f);
  EXPECT_EQ(out[10], 0.5f) << "a fresh cycle from sample 10";
  EXPECT_EQ(out[11], 0.5f);
  EXPECT_EQ(out[12], -0.5f);
  for (size_t k = 0; k < imp.size(); ++k) {
    EXPECT_EQ(imp[k], k == 10 ? 0.5f : 0.0f) << "sample " << k;
  }
}

TEST_F(ClockTest, ResetThatOnlyStreamsDoesNotReset) {
  Host host(PINS, kBlock, kQuarterRate);
  SepModule clock(*s_file, &host);
  fill(host, FREQ, 1.0f);
  fill(host, CYCLES, 3.2f);
  clock.open();
  clock.runBlock(kBlock);
  std::fill(host.buffer(RESET).begin() + 10, host.buffer(RESET).end(), 1.0f);
  clock.runBlock(kBlock);
  for (float v : host.buffer(IMPULSE)) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(host.buffer(CLOCK)[10], -0.5f);
}

TEST_F(ClockTest, NegativeFreqCountsNearlyEverySampleAsAWrap) {
  Host host(PINS, kBlock, kQuarterRate);
  SepModule clock(*s_file, &host);
  fill(host, FREQ, -1.0f);  // step 0xC0000000
  fill(host, CYCLES, 0.1f);
  clock.open();
  std::vector<float> wave, impulse;
  run(clock, host, 1, wave, impulse);
  // Phases 0, C0.., 80.., 40..: three of every four are below the step.
  for (size_t k = 0; k < wave.size(); ++k) {
    ASSERT_EQ(wave[k], (k % 4 == 1 || k % 4 == 2) ? -0.5f : 0.5f) << "sample " << k;
    ASSERT_EQ(impulse[k], k % 4 == 1 ? 0.0f : 0.5f) << "sample " << k;
  }
}

TEST_F(ClockTest, NonFiniteFreqAndRateGiveAStillClock) {
  const float inputs[] = {std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(), 1.0e30f, -1.0e30f};
  for (float rate : {44100.0f, 0.0f}) {
    for (float freq : inputs) {
      Host host(PINS, kBlock, rate);
      SepModule clock(*s_file, &host);
      fill(host, FREQ, freq);
      fill(host, CYCLES, 0.1f);
      clock.open();
      std::vector<float> wave, impulse;
      run(clock, host, 2, wave, impulse);
      EXPECT_EQ(impulseSamples(impulse), (std::vector<size_t>{0})) << "Freq " << freq << " rate " << rate;
      for (float v : wave) ASSERT_EQ(v, 0.5f) << "Freq " << freq << " rate " << rate;
    }
  }
}

// Freq values that reach every kind of step: none (0, and 4.0 whose step is
// 2^32), a single unit, cycles from a few samples to thousands, exact half
// cycles, and negative ones that wrap on nearly every sample.
float randomFreq(std::mt19937& rng) {
  switch (std::uniform_int_distribution<int>(0, 7)(rng)) {
    case 0: return 0.0f;
    case 1: return 4.0f;
    case 2: return std::ldexp(1.0f, -30) * static_cast<float>(std::uniform_int_distribution<int>(1, 3)(rng));
    case 3: return 2.0f;
    case 4: return -4.0f / std::uniform_real_distribution<float>(1.0f, 3000.0f)(rng);
    case 5: return -std::uniform_real_distribution<float>(0.0f, 1000.0f)(rng);
    case 6: return std::uniform_real_distribution<float>(0.0f, 8.0f)(rng);
    default: return 4.0f / std::uniform_real_distribution<float>(1.0f, 3000.0f)(rng);
  }
}

// Cycles values for N = 0, 1, 2, 16, 32, unsigned-huge (-1 gives 2^32 - 9,
// -0.2 gives 2^32 - 1, so the count after open must wrap before firing),
// and huge positive ones.
float randomCycles(std::mt19937& rng) {
  static constexpr float kChoices[] = {0.0f, 0.01f, 0.1f, 0.05f, 0.2f, 1.6f, 3.2f, -0.2f, -0.3f, -1.0f, 2.0e8f};
  const size_t pick = std::uniform_int_distribution<size_t>(0, std::size(kChoices))(rng);
  if (pick < std::size(kChoices)) return kChoices[pick];
  return std::uniform_real_distribution<float>(0.0f, 5.0f)(rng);
}

TEST_F(ClockTest, EverySampleMatchesThePerSampleDefinition) {
  constexpr int32_t kBlocks[] = {1, 3, 17, 64, 256, 1024};
  for (uint32_t seed_value = 1; seed_value <= 300; ++seed_value) {
    std::mt19937 rng(seed_value);
    const int32_t block = kBlocks[rng() % std::size(kBlocks)];
    Host host(PINS, block, kQuarterRate);
    SepModule clock(*s_file, &host);
    // A few values per case, each held for a while, so that runs between
    // wraps are long and still cross stretch and block borders.
    const float freqs[] = {randomFreq(rng), randomFreq(rng), randomFreq(rng)};
    const float cycles[] = {randomCycles(rng), randomCycles(rng)};
    ReferenceClock reference;
    clock.open();
    std::vector<float> wave(static_cast<size_t>(block)), impulse(static_cast<size_t>(block));
    for (int32_t b = 0; b < 12; ++b) {
      for (int32_t k = 0; k < block; ++k) {
        const size_t i = static_cast<size_t>(k);
        if (rng() % 97 == 0 || (b == 0 && k == 0)) {
          const float f = freqs[rng() % 3];
          const float c = cycles[rng() % 2];
          std::fill(host.buffer(FREQ).begin() + k, host.buffer(FREQ).end(), f);
          std::fill(host.buffer(CYCLES).begin() + k, host.buffer(CYCLES).end(), c);
        }
        host.buffer(RESET)[i] = (rng() % 3 == 0) ? 1.0f : 0.0f;
      }
      // Changes split the block into stretches; Reset ones may restart the cycle.
      std::vector<int32_t> changes(rng() % 4);
      for (int32_t& at : changes) at = static_cast<int32_t>(rng() % static_cast<uint32_t>(block));
      std::sort(changes.begin(), changes.end());
      for (int32_t at : changes)
        clock.postPinChange(host.answers.sample_clock + static_cast<uint32_t>(at), rng() % 2 ? RESET : FREQ,
                            rng() % 2 ? PS_STREAMING : PS_CHANGED_ONCE);
      int32_t done = 0;
      auto advance = [&](int32_t to) {
        if (to <= done) return;
        const size_t i = static_cast<size_t>(done);
        reference.stretch(&host.buffer(FREQ)[i], &host.buffer(RESET)[i], &host.buffer(CYCLES)[i],
                          &wave[i], &impulse[i], to - done);
        done = to;
      };
      for (int32_t at : changes) {
        advance(at);
        reference.change(host.buffer(RESET)[static_cast<size_t>(at)]);
      }
      advance(block);
      clock.runBlock(block);
      host.calls().clear();
      for (int32_t k = 0; k < block; ++k) {
        const size_t i = static_cast<size_t>(k);
        ASSERT_EQ(host.buffer(CLOCK)[i], wave[i])
            << "seed value " << seed_value << " block " << b << " sample " << k << " of " << block;
        ASSERT_EQ(host.buffer(IMPULSE)[i], impulse[i])
            << "seed value " << seed_value << " block " << b << " sample " << k << " of " << block;
      }
    }
  }
}

}  // namespace
