// MW-Dice rendered through the engine, which stops calling a module that
// asked to sleep and goes on using the samples it last wrote: the module
// may ask only while its output holds still.
#include <gtest/gtest.h>

#include <vector>

#include "host/engine_observer.h"
#include "host/patch.h"
#include "reference_generator.h"

namespace {

using dice_reference::next;
using dice_reference::valueOf;

struct SleepLog : host::EngineObserver {
  void onSleepAsked(const host::Instance&, uint32_t clock) override { sleeps.push_back(clock); }
  std::vector<uint32_t> sleeps;
};

// Gate rises every 100 samples; each rise draws the next value, held to the
// next rise, inverted by a negative Level, in blocks shorter and longer than
// the gate's period.
TEST(DiceRender, EveryGateRiseDrawsWhateverTheSignOfLevel) {
  constexpr uint32_t kLength = 5000, kPeriod = 100;
  for (int32_t block : {64, 1000}) {
    for (float level : {-0.5f, -1.0f, 0.5f}) {
      host::Patch patch(44100.0f, block);
      SleepLog log;
      patch.setObserver(&log);
      auto& dice = patch.add(PLUGIN_RANDOM_GENERATOR);
      dice.set("Level", level);
      dice.set("Seed", 0.1);  // state 1
      dice.stream(dice.pin("Gate"), [](uint32_t c) { return c % kPeriod < kPeriod / 2 ? 1.0f : 0.0f; });
      patch.record(dice, dice.pin("Output"));
      patch.open();
      patch.run(kLength);
      const auto& out = patch.recording(dice, dice.pin("Output"));
      ASSERT_EQ(out.size(), kLength);
      uint32_t x = 1;
      for (uint32_t t = 0; t < kLength; ++t) {
        if (t % kPeriod == 0) x = next(x);
        ASSERT_EQ(out[t], level * valueOf(x)) << "block " << block << ", Level " << level << ", sample " << t;
      }
      EXPECT_TRUE(log.sleeps.empty()) << "block " << block << ", Level " << level << ": Gate streams";
      EXPECT_EQ(dice.lastStatus(dice.pin("Output")), PS_STREAMING);
    }
  }
}

// A streaming Level moves the output at every stretch even where Gate never
// rises again, so the output streams and the module stays awake.
TEST(DiceRender, StreamingLevelKeepsTheOutputStreaming) {
  for (int32_t block : {64, 1000}) {
    host::Patch patch(44100.0f, block);
    SleepLog log;
    patch.setObserver(&log);
    auto& dice = patch.add(PLUGIN_RANDOM_GENERATOR);
    dice.set("Gate", 1.0);  // one rise, at the first sample
    dice.set("Seed", 0.1);
    // From 0 on, so that the first stretch reads a Level of exactly 0.
    dice.stream(dice.pin("Level"), [](uint32_t c) { return static_cast<float>(c) * 1.0e-4f; });
    patch.record(dice, dice.pin("Output"));
    patch.open();
    patch.run(10 * static_cast<uint32_t>(block));
    const auto& out = patch.recording(dice, dice.pin("Output"));
    const float r = valueOf(next(1));
    for (uint32_t t = 0; t < out.size(); ++t) {
      const uint32_t stretch = t / static_cast<uint32_t>(block) * static_cast<uint32_t>(block);
      ASSERT_EQ(out[t], static_cast<float>(stretch) * 1.0e-4f * r) << "block " << block << ", sample " << t;
    }
    EXPECT_TRUE(log.sleeps.empty()) << "block " << block;
    EXPECT_EQ(dice.lastStatus(dice.pin("Output")), PS_STREAMING) << "block " << block;
  }
}

}  // namespace
