// MW-Dice as shipped, which finds Gate and Plant rises 32 samples at a
// time and stores the held value as vectors, beside a build that keeps the
// one-sample-at-a-time loop: two raw hosts feed both the same buffers and
// post the same pin changes (which split the module's blocks), in calls of
// random length at random offsets, and the whole output buffer (samples
// outside the call included) and every status and sleep request must be
// the same, bit for bit. Inputs mix plain values with -0.0, denormals,
// infinities, NaNs of both signs and values far beyond the volt range.
// Each case is a random script from one starting value.
//
// Seed is never exactly zero here: a zero seed draws from the library's
// own source, started from the time since that library was loaded, and
// the two builds are two libraries.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "host/raw/second_interface_module.h"

namespace {

using host::raw::Host;
using host::raw::SepModule;

enum : int32_t { GATE = 0, LEVEL = 1, OUTPUT = 2, SEED = 3, PLANT = 4, PINS = 5 };
constexpr int32_t kBlock = 256;
constexpr int kCalls = 300;
constexpr uint32_t kSentinel = 0x7FBADBADu;  // a signalling NaN the module never writes

float fromBits(uint32_t b) {
  float v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

uint32_t bitsOf(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Above 0 (ordered), and not: NaNs are never above 0, whatever their sign.
const uint32_t kAbove[] = {0x00000001, 0x007FFFFF, 0x00800000, 0x3F800000,
                           0x7F7FFFFF, 0x7F800000, 0x3DCCCCCD, 0x4E6E6B28};
const uint32_t kNotAbove[] = {0x00000000, 0x80000000, 0x80000001, 0xBF800000, 0xFF800000,
                              0x7FC00000, 0xFFC00000, 0x7F800001, 0xFF7FFFFF};
// Seeds: none is 0 or -0 (see above).
const uint32_t kSeeds[] = {0x3DCCCCCD, 0xBE19999A, 0x00000001, 0x80000001, 0x7F800000, 0xFF800000,
                           0x7FC00000, 0x4E6E6B28, 0x7149F2CA, 0x461C4000};
const uint32_t kLevels[] = {0x3F800000, 0x3F000000, 0x00000000, 0x80000000, 0xBF800000, 0x00000001,
                            0x7F800000, 0x7FC00000, 0x7F7FFFFF, 0x3E4CCCCD};

// Runs of above and not-above samples, short or long, so that rises fall
// anywhere in a group of 32 and some groups have none.
void fillEdges(std::mt19937& random, std::vector<float>& buffer, int longest) {
  std::uniform_int_distribution<int> run_length(1, longest), coin(0, 1);
  std::uniform_int_distribution<size_t> above(0, std::size(kAbove) - 1), not_above(0, std::size(kNotAbove) - 1);
  bool high = coin(random) != 0;
  for (size_t k = 0; k < buffer.size();) {
    for (int run = run_length(random); run > 0 && k < buffer.size(); --run, ++k)
      buffer[k] = fromBits(high ? kAbove[above(random)] : kNotAbove[not_above(random)]);
    high = !high;
  }
}

template <size_t N>
float pick(std::mt19937& random, const uint32_t (&values)[N]) {
  return fromBits(values[std::uniform_int_distribution<size_t>(0, N - 1)(random)]);
}

struct Side {
  explicit Side(const char* path) : file(host::PluginFile::open(path)), host(PINS, kBlock), dice(*file, &host) {}
  std::shared_ptr<host::PluginFile> file;
  Host host;
  SepModule dice;
};

class RandomGeneratorSearch : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RandomGeneratorSearch, MatchesThePerSampleLoop) {
  const uint32_t start_value = GetParam() * 2654435761u + 7u;  // spread over the 32 bits
  std::mt19937 random(start_value);
  Side fast(PLUGIN_RANDOM_GENERATOR), slow(PLUGIN_RANDOM_GENERATOR_PER_SAMPLE);
  std::vector<float> seed(kBlock, pick(random, kSeeds));
  std::vector<float> level(kBlock, 1.0f);
  fast.host.buffer(SEED) = seed;
  slow.host.buffer(SEED) = seed;
  fast.dice.open();
  slow.dice.open();

  std::uniform_int_distribution<int32_t> offset(0, 40), coin(0, 3), status(PS_QUIET, PS_STREAMING),
      pin(GATE, PLANT);
  std::vector<float> gate(kBlock), plant(kBlock);
  size_t draws = 0;
  for (int call = 0; call < kCalls; ++call) {
    const int32_t start = offset(random);
    const int32_t count = std::uniform_int_distribution<int32_t>(0, kBlock - start)(random);
    fillEdges(random, gate, coin(random) ? 4 : 90);
    fillEdges(random, plant, coin(random) ? 30 : 200);
    if (coin(random) == 0) std::fill(seed.begin(), seed.end(), pick(random, kSeeds));
    for (float& s : seed)
      if (coin(random) == 0) s = pick(random, kSeeds);
    std::fill(level.begin(), level.end(), pick(random, kLevels));
    for (Side* side : {&fast, &slow}) {
      side->host.buffer(GATE) = gate;
      side->host.buffer(PLANT) = plant;
      side->host.buffer(SEED) = seed;
      side->host.buffer(LEVEL) = level;
      side->host.buffer(OUTPUT).assign(kBlock, fromBits(kSentinel));
    }
    // Pin changes inside the call split it into stretches.
    const uint32_t clock = fast.host.answers.sample_clock;
    for (int n = coin(random); n > 0 && count > 0; --n) {
      const uint32_t at = clock + std::uniform_int_distribution<uint32_t>(0, static_cast<uint32_t>(count) - 1)(random);
      const int32_t p = pin(random), s = status(random);
      fast.dice.postPinChange(at, p, s);
      slow.dice.postPinChange(at, p, s);
    }
    fast.dice.runBlock(count, start);
    slow.dice.runBlock(count, start);
    const auto& out_fast = fast.host.buffer(OUTPUT);
    const auto& out_slow = slow.host.buffer(OUTPUT);
    for (int32_t k = 0; k < kBlock; ++k)
      ASSERT_EQ(bitsOf(out_fast[static_cast<size_t>(k)]), bitsOf(out_slow[static_cast<size_t>(k)]))
          << "start value " << start_value << ", call " << call << " [" << start << ", +" << count
          << "), sample " << k;
    for (int32_t k = 1; k < count; ++k)
      draws += bitsOf(out_slow[static_cast<size_t>(start + k)]) != bitsOf(out_slow[static_cast<size_t>(start + k - 1)]);
  }
  EXPECT_GT(draws, 100u) << "start value " << start_value << ": too few new values to check";
  const auto& calls_fast = fast.host.calls().all();
  const auto& calls_slow = slow.host.calls().all();
  ASSERT_EQ(calls_fast.size(), calls_slow.size()) << "start value " << start_value;
  for (size_t k = 0; k < calls_slow.size(); ++k) {
    EXPECT_EQ(calls_fast[k].opcode, calls_slow[k].opcode) << "start value " << start_value << ", call " << k;
    EXPECT_EQ(calls_fast[k].index, calls_slow[k].index) << "start value " << start_value << ", call " << k;
    EXPECT_EQ(calls_fast[k].value, calls_slow[k].value) << "start value " << start_value << ", call " << k;
    if (calls_slow[k].opcode == sep::HOST_PIN_STATUS) {
      EXPECT_EQ(calls_fast[k].ptr, calls_slow[k].ptr) << "start value " << start_value << ", call " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(StartingValues, RandomGeneratorSearch, ::testing::Range(0u, 200u));

}  // namespace
