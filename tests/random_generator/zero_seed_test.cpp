// The library-wide source that zero seeds draw from, checked draw by draw.
// Its own program: the source starts at the library's first open and every
// zero seed in the process moves it on, so no other test may draw first.
//
// A value's mantissa is the low 23 bits of the state it was drawn from.
// Those bits of a step's result depend on the same bits of its input alone,
// and the multiplier is odd, so the step can be undone on them: the first
// value gives the low 23 bits of the first seed, g0 + 1. From them every
// later zero seed, g1 - 1, g2 + 1, ..., and its first value follow.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "host/raw/second_interface_module.h"
#include "reference_generator.h"

namespace {

using host::raw::Host;
using host::raw::SepModule;

enum : int32_t { GATE = 0, LEVEL = 1, OUTPUT = 2, SEED = 3, PLANT = 4, PINS = 5 };
constexpr int32_t kBlock = 16;
using dice_reference::kIncrement;
using dice_reference::kLow23;
using dice_reference::kMultiplier;
using dice_reference::next;
using dice_reference::valueOf;
// The low 23 bits of the state whose mantissa made value: value + 1.5 is
// exact, for value = m - 1.5 was.
uint32_t mantissaOf(float value) {
  const float one_to_two = value + 1.5f;
  uint32_t bits;
  std::memcpy(&bits, &one_to_two, sizeof bits);
  return bits & kLow23;
}
// The inverse of the odd multiplier modulo 2^32, by Newton's iteration.
constexpr uint32_t inverseOfMultiplier() {
  uint32_t y = kMultiplier;  // right to 3 bits for any odd number
  for (int i = 0; i < 4; ++i) y *= 2u - kMultiplier * y;
  return y;
}
static_assert(kMultiplier * inverseOfMultiplier() == 1u);
// The low 23 bits of the state a step started from.
uint32_t low23Before(uint32_t low23_after) { return ((low23_after - kIncrement) * inverseOfMultiplier()) & kLow23; }

// A fresh instance seeded 0, Level 1, Gate rising on its first sample:
// the first value drawn from its seed.
float firstZeroSeededValue(const host::PluginFile& file) {
  Host host(PINS, kBlock);
  SepModule dice(file, &host);
  std::fill(host.buffer(LEVEL).begin(), host.buffer(LEVEL).end(), 1.0f);
  host.buffer(GATE)[0] = 1.0f;
  dice.open();
  dice.runBlock(kBlock);
  return host.buffer(OUTPUT)[0];
}

TEST(DiceZeroSeed, DrawsFollowTheSharedSourceWithAlternatingSign) {
  const auto before_load = std::chrono::steady_clock::now();
  const auto file = host::PluginFile::open(PLUGIN_RANDOM_GENERATOR);
  const float first = firstZeroSeededValue(*file);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before_load);

  // The first seed is g0 + 1, g0 the milliseconds since the library loaded.
  const uint32_t seed0 = low23Before(mantissaOf(first));
  EXPECT_EQ(valueOf(next(seed0)), first) << "the step undone on the low 23 bits";
  const uint32_t g0 = (seed0 - 1u) & kLow23;
  EXPECT_LE(g0, static_cast<uint32_t>(elapsed.count()) + 50u) << "milliseconds since load, at most the time taken";

  // Later zero seeds, in any instance: the source's next states, the sign
  // alternating from -1. Only low 23 bits travel: they decide the values.
  uint32_t g = g0;
  int32_t sign = -1;
  std::vector<float> drawn{first}, expected{first};
  for (int k = 1; k <= 6; ++k) {
    g = next(g) & kLow23;
    const uint32_t seed = (g + static_cast<uint32_t>(sign)) & kLow23;
    expected.push_back(valueOf(next(seed)));
    drawn.push_back(firstZeroSeededValue(*file));
    sign = -sign;
  }
  EXPECT_EQ(drawn, expected) << "g0 = " << g0;
  // A source that never alternated would draw g1 + 1: another value.
  EXPECT_NE(valueOf(next((next(g0) + 1u) & kLow23)), expected[1]);
}

}  // namespace
