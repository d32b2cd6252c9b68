// MW Ticker rendered through the engine, which goes on using the samples
// last written to an output announced changed once and to every output of
// a module that sleeps: what a listener hears is what the module announced.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "host/patch.h"
#include "reference_clock.h"
#include "status_audit.h"

namespace {

std::vector<size_t> impulsesIn(const std::vector<float>& impulse) {
  std::vector<size_t> at;
  for (size_t k = 0; k < impulse.size(); ++k)
    if (impulse[k] != 0.0f) at.push_back(k);
  return at;
}

// Freq 0 fires one impulse after open and one after each Reset rise; the
// clock sleeps in between without its buffers bringing the impulse back.
TEST(ClockRender, StillClockFiresOneImpulseAfterOpenAndEachReset) {
  constexpr uint32_t kLength = 66150;  // 1.5 s
  for (int32_t block : {64, 1000, 1}) {
    for (double cycles : {1.6, 0.1}) {
      host::Patch patch(44100.0f, block);
      StatusLog log;
      patch.setObserver(&log);
      auto& clock = patch.add(PLUGIN_CLOCK);
      clock.set("Freq", 0.0);
      clock.set("Cycles", cycles);
      patch.record(clock, clock.pin("Clock"));
      patch.record(clock, clock.pin("Impulse"));
      patch.open();
      clock.set("Reset", 1.0, 30000);
      clock.set("Reset", 0.0, 40000);
      clock.set("Reset", 1.0, 50011);
      patch.run(kLength);
      const auto& impulse = patch.recording(clock, clock.pin("Impulse"));
      ASSERT_EQ(impulse.size(), kLength);
      EXPECT_EQ(impulsesIn(impulse), (std::vector<size_t>{0, 30000, 50011}))
          << "block " << block << ", Cycles " << cycles;
      for (float level : patch.recording(clock, clock.pin("Clock"))) ASSERT_EQ(level, 0.5f);
      EXPECT_TRUE(clock.sleeping()) << "block " << block << ": a still clock may sleep";
      // Asleep after each impulse, never in the block that holds it: the
      // host would play that block again.
      ASSERT_GE(log.sleeps.size(), 3u) << "block " << block;
      for (uint32_t asked : log.sleeps)
        for (uint32_t fired : {0u, 30000u, 50011u})
          EXPECT_FALSE(fired >= asked && fired < asked + static_cast<uint32_t>(block))
              << "block " << block << ": asked to sleep in the block at " << asked << ", impulse at " << fired;
    }
  }
}

// A negative Freq moves both outputs on (an impulse every Cycles samples or
// so, the level following the phase): the clock streams and never sleeps.
TEST(ClockRender, NegativeFreqKeepsStreaming) {
  constexpr uint32_t kLength = 20000;
  for (int32_t block : {64, 1000}) {
    for (float freq : {-0.001f, -0.3f}) {
      host::Patch patch(40.0f, block);  // phase factor 2^30, as the reference's
      StatusLog log;
      patch.setObserver(&log);
      auto& clock = patch.add(PLUGIN_CLOCK);
      clock.set("Freq", freq);
      clock.set("Cycles", 1.6);
      patch.record(clock, clock.pin("Clock"));
      patch.record(clock, clock.pin("Impulse"));
      patch.open();
      patch.run(kLength);
      std::vector<float> wave(kLength), impulse(kLength);
      const std::vector<float> freqs(1, freq), resets(1, 0.0f), cycles(1, 1.6f);
      ReferenceClock reference;
      reference.stretch(freqs.data(), resets.data(), cycles.data(), wave.data(), impulse.data(),
                        static_cast<int32_t>(kLength));
      EXPECT_EQ(patch.recording(clock, clock.pin("Clock")), wave) << "block " << block << ", Freq " << freq;
      EXPECT_EQ(patch.recording(clock, clock.pin("Impulse")), impulse) << "block " << block << ", Freq " << freq;
      EXPECT_GT(impulsesIn(impulse).size(), kLength / 20) << "the reference moves";
      EXPECT_TRUE(log.sleeps.empty()) << "block " << block << ", Freq " << freq;
      EXPECT_EQ(clock.lastStatus(clock.pin("Clock")), PS_STREAMING);
      EXPECT_EQ(clock.lastStatus(clock.pin("Impulse")), PS_STREAMING);
    }
  }
}

// Settings that hold the phase still, move it, or stand it still with a
// positive Freq, changed at random samples with Reset rises and Cycles
// changes among them, in blocks of every kind: wherever an output is
// announced changed once the recording holds one value.
TEST(ClockRender, RecordingsHoldWhatTheStatusesAnnounce) {
  const float kFreqs[] = {0.0f, -0.0f, -1.0e-12f, -0.001f, -0.5f, 0.25f, 4.0f, 1.0e-12f};
  const float kCycles[] = {0.0f, 0.1f, 0.2f, 1.6f, -0.2f};
  const int32_t kBlocks[] = {1, 7, 64, 1000};
  size_t held = 0, asleep = 0;
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    std::mt19937 rng(seed);
    const int32_t block = kBlocks[rng() % std::size(kBlocks)];
    host::Patch patch(40.0f, block);
    StatusLog log;
    patch.setObserver(&log);
    auto& clock = patch.add(PLUGIN_CLOCK);
    const int32_t freq = clock.pin("Freq"), cycles = clock.pin("Cycles"), reset = clock.pin("Reset");
    clock.set(freq, kFreqs[rng() % std::size(kFreqs)]);
    clock.set(cycles, kCycles[rng() % std::size(kCycles)]);
    const int32_t outputs[] = {clock.pin("Clock"), clock.pin("Impulse")};
    for (int32_t out : outputs) patch.record(clock, out);
    patch.open();
    for (int change = 0; change < 12; ++change) {
      const uint32_t at = 1 + rng() % 6000;
      switch (rng() % 5) {
        case 0: clock.set(freq, kFreqs[rng() % std::size(kFreqs)], at); break;
        case 1: clock.set(cycles, kCycles[rng() % std::size(kCycles)], at); break;
        case 2: clock.set(reset, static_cast<double>(rng() % 2), at); break;
        // Streams that stand still for a while and then move.
        case 3: clock.stream(freq, [](uint32_t c) { return (c / 500) % 2 ? -0.25f : 0.0f; }, at); break;
        default: clock.stream(cycles, [](uint32_t c) { return 0.05f * static_cast<float>((c / 300) % 3); }, at); break;
      }
    }
    for (uint32_t done = 0; done < 8000; done += static_cast<uint32_t>(block)) {
      patch.runBlock(block);
      asleep += clock.sleeping() ? 1 : 0;
    }
    for (int32_t out : outputs) {
      size_t checked = 0;
      ASSERT_TRUE(holdsWhatWasAnnounced(log.sent, out, patch.recording(clock, out), checked))
          << "seed " << seed << ", block " << block;
      held += checked;
    }
  }
  RecordProperty("held_samples_checked", std::to_string(held));
  RecordProperty("blocks_ending_asleep", std::to_string(asleep));
  EXPECT_GT(held, 100000u) << "samples checked against an announced value";
  EXPECT_GT(asleep, 100u) << "blocks that ended asleep";
}

}  // namespace
