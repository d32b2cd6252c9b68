// The host drives second-interface files: events posted into the module's
// queue, one process call per block, and patches mixing both interfaces,
// whose statuses take one route whatever the interface.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "host/describe.h"
#include "host/engine_observer.h"
#include "host/patch.h"
#include "host/sem_instance.h"
#include "host/sep_instance.h"

namespace {

// A clock at 1000 Hz gating the random generator (Seed 1 V), whose output
// runs through an active unit delay; both outputs recorded.
struct ClockDiceDelay {
  host::Instance& clock;
  host::Instance& dice;
  host::Instance& delay;
};

ClockDiceDelay clockDiceDelay(host::Patch& patch) {
  ClockDiceDelay p{patch.add(PLUGIN_CLOCK, "clock"), patch.add(PLUGIN_RANDOM_GENERATOR, "dice"),
                   patch.add(PLUGIN_UNIT_DELAY, "delay")};
  p.clock.set("Freq", 100.0);  // 1000 Hz
  p.dice.set("Seed", 0.1);     // a seed of 0 would draw from a source every instance shares
  p.delay.set("Active", 1);
  patch.connect(p.clock, "Clock", p.dice, "Gate");
  patch.connect(p.dice, "Output", p.delay, "Signal In");
  patch.record(p.dice, p.dice.pin("Output"));
  patch.record(p.delay, p.delay.pin("Out"));
  return p;
}

TEST(SecondInterface, DescribesModuleAndPins) {
  auto file = host::PluginFile::open(PLUGIN_CLOCK);
  EXPECT_EQ(file->interface(), host::Interface::Second);
  const auto d = host::describe(*file);
  EXPECT_EQ(d.name, "Clock");
  EXPECT_EQ(d.id, "MW Ticker");
  ASSERT_EQ(d.pins.size(), 6u);
  EXPECT_EQ(d.pins[2].label, "Cycles");
  EXPECT_EQ(d.pins[2].default_text, "16");
  EXPECT_EQ(d.pins[5].list_text, "Hz,BPM");
}

TEST(SecondInterface, ClockRunsInBlocksWithEventsPostedAhead) {
  host::Patch patch(44100.0f, 256);
  patch.logCalls();
  auto& clock = patch.add(PLUGIN_CLOCK);
  clock.set("Freq", 0.2);  // 2 Hz
  patch.record(clock, clock.pin("Clock"));
  patch.record(clock, clock.pin("Impulse"));
  patch.open();
  patch.run(44100);
  const auto& level = patch.recording(clock, clock.pin("Clock"));
  const auto& impulse = patch.recording(clock, clock.pin("Impulse"));
  EXPECT_EQ(level[0], 0.5f);
  EXPECT_EQ(impulse[0], 0.5f);
  EXPECT_EQ(impulse[1], 0.0f);
  // Half a cycle is a quarter of a second.
  EXPECT_EQ(level[11024], 0.5f);
  EXPECT_EQ(level[11026], -0.5f);
  int impulses = 0;
  for (float v : impulse) impulses += v != 0.0f;
  EXPECT_EQ(impulses, 1);  // one every 16 cycles
  // A value change at a clock inside a block is posted with its stamp.
  clock.set("Freq", 0.0, 44100 + 10);
  patch.run(256);
  EXPECT_FALSE(clock.calls().withOpcode(sep::HOST_PIN_STATUS).empty());
}

TEST(SecondInterface, PatchMixesBothInterfaces) {
  host::Patch patch(44100.0f, 64);
  patch.logCalls();
  auto [clock, dice, delay] = clockDiceDelay(patch);
  patch.open();
  patch.run(4410);
  const auto& out = patch.recording(dice, dice.pin("Output"));
  const auto& late = patch.recording(delay, delay.pin("Out"));
  // Seed 1 V: the first rise draws -0.4347711 (Level 10 V).
  EXPECT_FLOAT_EQ(out[0], -0.4347711f);
  for (size_t i = 1; i < out.size(); ++i) ASSERT_EQ(late[i], out[i - 1]) << i;
  EXPECT_EQ(patch.order().front(), &clock);
}

TEST(Patches, AClosedInstanceKeepsItsPlaceAndRunsNoMore) {
  host::Patch patch(44100.0f, 16);
  patch.logCalls();
  auto& delay = static_cast<host::SemInstance&>(patch.add(PLUGIN_UNIT_DELAY));
  auto& clock = static_cast<host::SepInstance&>(patch.add(PLUGIN_CLOCK));
  patch.open();
  patch.run(32);
  delay.closeDsp();
  clock.close();
  patch.run(32);
  EXPECT_EQ(patch.clock(), 64u);
}

// Every status, from either interface's module, takes one way to the inputs
// it feeds, whether the call log is on or not: the same statuses at the
// same clocks and the same samples either way.
TEST(Patches, StatusesTakeOneRouteWithOrWithoutTheCallLog) {
  using Sent = std::tuple<std::string, int32_t, int32_t, uint32_t, uint32_t>;
  struct Statuses : host::EngineObserver {
    void onStatusSent(const host::Instance& instance, int32_t pin, int32_t status, uint32_t stamp,
                      uint32_t clock) override {
      sent.emplace_back(instance.name(), pin, status, stamp, clock);
    }
    std::vector<Sent> sent;
  };
  struct Run {
    std::vector<Sent> sent;
    std::vector<float> dice, delay;
    size_t logged_statuses = 0;
  };
  auto render = [](bool log) {
    host::Patch patch(44100.0f, 64);
    Statuses statuses;
    patch.setObserver(&statuses);
    if (log) patch.logCalls(1u << 20);
    auto [clock, dice, delay] = clockDiceDelay(patch);
    patch.open();
    patch.run(2000);
    clock.set("Freq", 0.0, 2000 + 5);
    delay.set("Active", 0, 2000 + 40);
    patch.run(2000);
    Run run{statuses.sent, patch.recording(dice, dice.pin("Output")), patch.recording(delay, delay.pin("Out"))};
    for (host::Instance* i : {&clock, &dice, &delay})
      run.logged_statuses += i->calls().withOpcode(HOST_PIN_STATUS).size();
    return run;
  };
  const Run quiet = render(false);
  const Run logged = render(true);
  // Statuses of both interfaces were sent and routed.
  ASSERT_GT(quiet.sent.size(), 4u);
  EXPECT_EQ(logged.logged_statuses, logged.sent.size());
  EXPECT_EQ(quiet.sent, logged.sent) << quiet.sent.size() << " statuses without the log";
  EXPECT_EQ(quiet.dice, logged.dice);
  EXPECT_EQ(quiet.delay, logged.delay);
}

}  // namespace
