// What the engine promises its tools: a slept second-interface module is
// brought to the host's clock before it runs again, value pins and GUI pins
// are recorded at the sample they change, recorded outputs count as
// connected, and the call log is off unless asked for and bounded when on.
#include <gtest/gtest.h>

#include <vector>

#include "host/engine_observer.h"
#include "host/patch.h"

namespace {

struct Sent {
  int32_t pin;
  int32_t status;
  uint32_t stamp;
  uint32_t clock;
};

struct StatusLog : host::EngineObserver {
  void onStatusSent(const host::Instance&, int32_t pin, int32_t status, uint32_t stamp,
                    uint32_t clock) override {
    sent.push_back(Sent{pin, status, stamp, clock});
  }
  void onSleepAsked(const host::Instance&, uint32_t clock) override { sleeps.push_back(clock); }
  std::vector<Sent> sent;
  std::vector<uint32_t> sleeps;
};

// Freq 0 lets the clock sleep; a Freq change inside a later block must be
// handled at its own sample, with statuses stamped no earlier than the
// host's clock, however long the module slept.
TEST(Engine, ASleptSecondInterfaceModuleHandlesAnEventAtItsSample) {
  for (uint32_t at : {6410u, 6400u, 6463u, 100000u + 7u}) {
    host::Patch patch(44100.0f, 64);
    StatusLog log;
    patch.setObserver(&log);
    auto& clock = patch.add(PLUGIN_CLOCK);
    clock.set("Freq", 0.0);
    const int32_t level = clock.pin("Clock");
    patch.record(clock, level);
    patch.open();
    patch.run(at / 64 * 64);
    ASSERT_TRUE(clock.sleeping()) << "change at " << at;
    ASSERT_FALSE(log.sleeps.empty());
    log.sent.clear();
    clock.set("Freq", -0.2, at);  // a negative Freq moves the phase at once
    patch.run(128);
    ASSERT_FALSE(log.sent.empty()) << "change at " << at;
    for (const Sent& s : log.sent) {
      EXPECT_GE(static_cast<int32_t>(s.stamp - s.clock), 0) << "change at " << at;
      EXPECT_GE(static_cast<int32_t>(s.stamp - at), 0) << "change at " << at;
    }
    EXPECT_EQ(log.sent.front().stamp, at) << "change at " << at;
    // The level holds up to the change and moves from its sample on.
    const auto& recorded = patch.recording(clock, level);
    for (uint32_t k = 1; k < at; ++k) ASSERT_EQ(recorded[k], recorded[0]) << "change at " << at << ", sample " << k;
    bool moved = false;
    for (uint32_t k = at; k < recorded.size(); ++k) moved = moved || recorded[k] != recorded[0];
    EXPECT_TRUE(moved) << "change at " << at;
  }
}

// The pulse counter announces each new count stamped at its edge, inside
// blocks of 16: the recording changes at those samples, not at block starts.
TEST(Engine, ValueOutputsAreRecordedAtTheSampleOfTheirAnnouncement) {
  for (int32_t block : {16, 5, 64}) {
    host::Patch patch(44100.0f, block);
    StatusLog log;
    patch.setObserver(&log);
    auto& counter = patch.add(PLUGIN_PULSE_COUNTER);
    const int32_t count = counter.pin("Index:Count");
    counter.set("Active", 1);
    counter.stream(0, [](uint32_t c) { return c >= 3 && (c - 3) % 7 == 0 ? 1.0f : 0.0f; });
    patch.record(counter, count);
    patch.open();
    patch.run(64);
    const auto& recorded = patch.recording(counter, count);
    std::vector<uint32_t> stamps;
    for (const Sent& s : log.sent)
      if (s.pin == count) stamps.push_back(s.stamp);
    ASSERT_GE(stamps.size(), 8u) << "block " << block;
    std::vector<uint32_t> changes;
    for (uint32_t k = 1; k < recorded.size(); ++k)
      if (recorded[k] != recorded[k - 1]) changes.push_back(k);
    EXPECT_EQ(changes, std::vector<uint32_t>(stamps.begin(), stamps.begin() + static_cast<std::ptrdiff_t>(changes.size())))
        << "block " << block;
    EXPECT_EQ(changes.size(), stamps.size()) << "block " << block;
    EXPECT_EQ(recorded.back(), static_cast<float>(counter.variableValue(count))) << "block " << block;
  }
}

// A GUI value set between blocks of 64 at sample 100, and the GUI output the
// module sets in answer, change in the recording at sample 100.
TEST(Engine, GuiPinsAreRecordedAtTheSampleTheHostLearnsThem) {
  host::Patch patch(44100.0f, 64);
  auto& gate = patch.add(PLUGIN_FLOAT_TO_BOOL);
  ASSERT_TRUE(gate.hasGui());
  ASSERT_EQ(gate.guiPinCount(), 2);
  EXPECT_EQ(gate.guiPin(0).direction, DR_IN);
  EXPECT_EQ(gate.guiPin(1).direction, DR_OUT);
  const int32_t in = patch.recorder().add(gate, 0, true, true);
  const int32_t out = patch.recorder().add(gate, 1, true, true);
  patch.open();
  patch.run(100);
  gate.setGuiValueFloat(0, 0.35f);
  patch.run(100);
  const auto& in_samples = patch.recorder().channel(in).all;
  const auto& out_samples = patch.recorder().channel(out).all;
  ASSERT_EQ(in_samples.size(), 200u);
  for (size_t k = 0; k < 200; ++k) {
    EXPECT_EQ(in_samples[k], k < 100 ? 0.0f : 0.35f) << k;
    EXPECT_EQ(out_samples[k], k < 100 ? 0.0f : 1.0f) << k;
  }
}

// Each delay hears its input's status once at open, not the host's guess and
// then the output's answer: what a delay announces stays the same for every
// place in a chain, so the chain starts in linear time.
TEST(Engine, AChainOfDelaysStartsWithAFewStatusesPerDelay) {
  for (int n : {2, 10, 300}) {
    host::Patch patch(44100.0f, 64);
    StatusLog log;
    patch.setObserver(&log);
    auto file = host::PluginFile::open(PLUGIN_UNIT_DELAY);
    std::vector<host::Instance*> chain;
    for (int k = 0; k < n; ++k) {
      auto& delay = patch.add(file, "d" + std::to_string(k));
      delay.set("Active", 1);
      if (chain.empty())
        delay.streamSamples(0, std::vector<float>(4096, 0.25f));
      else
        patch.connect(*chain.back(), "Out", delay, "Signal In");
      chain.push_back(&delay);
    }
    patch.open();
    patch.run(static_cast<uint64_t>(n) + 256);
    const uint64_t last_statuses = chain.back()->statusesSent(chain.back()->pin("Out"));
    EXPECT_LE(last_statuses, chain.front()->statusesSent(chain.front()->pin("Out"))) << n << " delays";
    EXPECT_LE(log.sent.size(), 3u * static_cast<size_t>(n)) << n << " delays";
    for (auto* delay : chain) EXPECT_EQ(delay->lastStatus(delay->pin("Out")), PS_STREAMING) << n << " delays";
  }
}

TEST(Engine, ARecordedOutputCountsAsConnected) {
  host::Patch patch(44100.0f, 64);
  auto& delay = patch.add(PLUGIN_UNIT_DELAY);
  const int32_t out = delay.pin("Out");
  EXPECT_FALSE(delay.isConnected(out));
  patch.recorder().add(delay, out, false, false);
  EXPECT_TRUE(delay.isConnected(out));
  EXPECT_FALSE(delay.isConnected(delay.pin("Signal In")));
}

TEST(Engine, TheCallLogIsOffUnlessAskedAndBoundedWhenOn) {
  {
    host::Patch patch(44100.0f, 8);
    auto& delay = patch.add(PLUGIN_UNIT_DELAY);
    delay.set("Active", 1);
    delay.stream(0, [](uint32_t c) { return static_cast<float>(c % 3); });
    patch.open();
    patch.run(4096);
    EXPECT_FALSE(delay.calls().enabled());
    EXPECT_TRUE(delay.calls().all().empty());
    EXPECT_GT(delay.statusesSent(delay.pin("Out")), 0u);
  }
  host::Patch patch(44100.0f, 8);
  patch.logCalls(64);
  auto& delay = patch.add(PLUGIN_UNIT_DELAY);
  delay.set("Active", 1);
  patch.open();
  // Every change of Active is an event the module answers with calls.
  for (int k = 0; k < 200; ++k) {
    delay.set("Active", k % 2);
    patch.run(8);
  }
  EXPECT_LE(delay.calls().all().size(), 64u);
  EXPECT_GT(delay.calls().dropped(), 0u);
}

}  // namespace
