// The pulse counter as shipped, whose process routines search 32 samples
// at a time for edges, beside a build that keeps the one-sample-at-a-time
// loop: one patch runs both on the same inputs and the same pin changes, in
// blocks of random length, and every status they send (pin, status, stamp,
// clock), every request to sleep and the count after every block must be
// the same. Inputs mix plain values with -0.0, denormals, infinities, NaNs
// of both signs and values beyond the items' range, in runs that put edges
// on the first and last sample of a stretch and leave long stretches with
// none. Each case is a random script from one starting value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/engine_observer.h"
#include "host/patch.h"

namespace {

using host::Instance;

constexpr int32_t kIn = 0, kStart = 1, kEnd = 2, kReset = 3, kMode = 4, kCount = 5, kActive = 6,
                  kSeed = 7;
constexpr int32_t kBlock = 256;
constexpr uint32_t kSamples = 30000;

float fromBits(uint32_t b) {
  float v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// Sign-bit-clear patterns other than +0.0 are positive, NaNs included.
const uint32_t kPositive[] = {0x00000001, 0x007FFFFF, 0x00800000, 0x3F800000, 0x7F7FFFFF,
                              0x7F800000, 0x7F800001, 0x7FC00000, 0x7FFFFFFF, 0x4E6E6B28};
const uint32_t kNotPositive[] = {0x00000000, 0x80000000, 0x80000001, 0x807FFFFF, 0xBF800000,
                                 0xFF7FFFFF, 0xFF800000, 0xFF800001, 0xFFC00000, 0xFFFFFFFF};

// Runs of one kind, short or long, so that edges fall anywhere in a group
// of 32 and some groups have none; a few stretches of noise.
std::vector<float> input(std::mt19937& random) {
  std::vector<float> samples;
  std::uniform_int_distribution<int> pick(0, 9), kind(0, 5), shortRun(1, 5), longRun(6, 140);
  bool positive = false;
  while (samples.size() < kSamples) {
    const int k = kind(random);
    const int run = k < 3 ? shortRun(random) : longRun(random);
    for (int i = 0; i < run; ++i) {
      if (k == 5) {
        samples.push_back(fromBits(static_cast<uint32_t>(random())));
        continue;
      }
      const uint32_t bits = positive ? kPositive[pick(random)] : kNotPositive[pick(random)];
      samples.push_back(fromBits(bits));
    }
    positive = !positive;
  }
  return samples;
}

// One random pin change at a clock, applied to both counters alike.
void change(std::mt19937& random, Instance& counter, uint32_t at) {
  const float seeds[] = {0.1f, 0.0f, -0.0f, 1e10f, -3.4e38f, 1e-40f, fromBits(0x7FC00000), 0.37f};
  std::uniform_int_distribution<int> which(0, 6), item(-2, 66), mode(-1, 6), active(0, 1),
      seed(0, 7);
  switch (which(random)) {
    case 0: counter.set(kStart, item(random), at); break;
    case 1: counter.set(kEnd, item(random), at); break;
    case 2: counter.set(kReset, item(random), at); break;
    case 3: counter.set(kMode, mode(random), at); break;
    case 4: counter.set(kActive, active(random), at); break;
    case 5: counter.set(kSeed, seeds[seed(random)], at); break;
    default: counter.sendStatus(kReset, PS_CHANGED_ONCE, at); break;
  }
}

struct Traffic : host::EngineObserver {
  struct Status {
    int32_t pin, status;
    uint32_t stamp, clock;
    bool operator==(const Status& o) const {
      return pin == o.pin && status == o.status && stamp == o.stamp && clock == o.clock;
    }
  };
  void onStatusSent(const Instance& i, int32_t pin, int32_t status, uint32_t stamp,
                    uint32_t clock) override {
    (&i == fast ? fast_statuses : slow_statuses).push_back(Status{pin, status, stamp, clock});
  }
  void onSleepAsked(const Instance& i, uint32_t clock) override {
    (&i == fast ? fast_sleeps : slow_sleeps).push_back(clock);
  }
  const Instance* fast = nullptr;
  std::vector<Status> fast_statuses, slow_statuses;
  std::vector<uint32_t> fast_sleeps, slow_sleeps;
};

class PulseCounterSearch : public ::testing::TestWithParam<uint32_t> {};

TEST_P(PulseCounterSearch, MatchesThePerSampleLoop) {
  const uint32_t start = GetParam() * 2654435761u + 1u;  // spread over the 32 bits
  std::mt19937 random(start);
  host::Patch patch(44100.0f, kBlock);
  Instance& fast = patch.add(PLUGIN_PULSE_COUNTER, "searching");
  Instance& slow = patch.add(PLUGIN_PULSE_COUNTER_PER_SAMPLE, "per sample");
  Traffic traffic;
  traffic.fast = &fast;
  patch.setObserver(&traffic);

  const std::vector<float> samples = input(random);
  const host::Signal signal = [&samples](uint32_t c) { return samples[c % samples.size()]; };
  for (Instance* counter : {&fast, &slow}) {
    counter->set(kEnd, 64);
    counter->set(kActive, 1);
    counter->stream(kIn, signal);
  }
  patch.open();

  std::uniform_int_distribution<int32_t> length(1, kBlock), changes(0, 3), held(0, 9);
  std::uniform_real_distribution<float> level(-1.0f, 1.0f);
  while (patch.clock() < kSamples) {
    const int32_t count = length(random);
    std::uniform_int_distribution<uint32_t> at(patch.clock(), patch.clock() + count - 1);
    for (int n = changes(random); n > 0; --n) {
      const uint32_t when = at(random);
      std::mt19937 script(random());  // the same change for both
      std::mt19937 again = script;
      change(script, fast, when);
      change(again, slow, when);
    }
    // Now and then the input holds a value (not streaming: sleep may come)
    // and streams again later.
    const int h = held(random);
    if (h == 0) {
      const float v = level(random);
      const uint32_t when = at(random);
      fast.set(kIn, v, when);
      slow.set(kIn, v, when);
    } else if (h == 1) {
      const uint32_t when = at(random);
      fast.stream(kIn, signal, when);
      slow.stream(kIn, signal, when);
    }
    patch.runBlock(count);
    ASSERT_EQ(fast.variableValue(kCount), slow.variableValue(kCount))
        << "start " << start << ", block ending at " << patch.clock();
    ASSERT_EQ(fast.sleeping(), slow.sleeping()) << "start " << start << ", at " << patch.clock();
  }
  EXPECT_GT(traffic.slow_statuses.size(), 50u) << "start " << start << ": too few edges to check";
  ASSERT_EQ(traffic.fast_statuses.size(), traffic.slow_statuses.size()) << "start " << start;
  for (size_t k = 0; k < traffic.slow_statuses.size(); ++k)
    ASSERT_TRUE(traffic.fast_statuses[k] == traffic.slow_statuses[k])
        << "start " << start << ", status " << k << " stamped " << traffic.slow_statuses[k].stamp;
  EXPECT_EQ(traffic.fast_sleeps, traffic.slow_sleeps) << "start " << start;
}

INSTANTIATE_TEST_SUITE_P(StartingValues, PulseCounterSearch, ::testing::Range(0u, 200u));

}  // namespace
