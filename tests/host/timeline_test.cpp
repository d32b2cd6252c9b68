// The patch's timeline as its block loop runs it: GUI values and transport
// changes end a block at their clock and are made in the order given; pin
// values go to the instance's events when the patch runs and end no block;
// a change whose clock has passed is made at the next block's start; the
// transport's jumps back to a loop's start end blocks too.
#include <gtest/gtest.h>

#include <vector>

#include "host/host_error.h"
#include "host/patch.h"

namespace {

// The lengths of the blocks a run is split into.
std::vector<int32_t> blocksOf(host::Patch& patch, uint64_t samples) {
  std::vector<int32_t> blocks;
  patch.run(samples, [&blocks](int32_t count) { blocks.push_back(count); });
  return blocks;
}

TEST(Timeline, GuiValuesAndTransportChangesEndTheBlockAtTheirClock) {
  host::Patch patch(1000.0f, 64);
  auto& gate = patch.add(PLUGIN_FLOAT_TO_BOOL);
  const int32_t in = patch.recorder().add(gate, 0, true, true);
  patch.open();
  host::Timeline& timeline = patch.timeline();
  timeline.setGuiValue(gate, 0, 0.75f, 100);
  timeline.setGuiValue(gate, 0, 0.25f, 10);
  timeline.setGuiValue(gate, 0, 0.5f, 10);  // the later of one clock holds
  timeline.changeTransport(70, [](host::Transport& transport, uint32_t clock) { transport.setPlaying(true, clock); });
  EXPECT_EQ(timeline.pending(), 4u);

  EXPECT_EQ(blocksOf(patch, 200), (std::vector<int32_t>{10, 60, 30, 64, 36}));
  EXPECT_EQ(timeline.pending(), 0u);
  const auto& recorded = patch.recorder().channel(in).all;
  ASSERT_EQ(recorded.size(), 200u);
  for (size_t k = 0; k < recorded.size(); ++k)
    ASSERT_EQ(recorded[k], k < 10 ? 0.0f : k < 100 ? 0.5f : 0.75f) << "sample " << k;
  EXPECT_TRUE(patch.transport().playing());
  EXPECT_EQ(patch.transport().infoAt(patch.clock()).sample_pos, 130.0);  // playing from 70 to 200
}

TEST(Timeline, PinValuesAreDeliveredWithinTheBlock) {
  host::Patch patch(1000.0f, 64);
  auto& delay = patch.add(PLUGIN_UNIT_DELAY);
  delay.set("Active", 1);
  const int32_t signal_in = delay.pin("Signal In");
  const int32_t out = delay.pin("Out");
  patch.record(delay, out);
  patch.open();
  const size_t queued_at_open = delay.pendingEvents();
  patch.timeline().set(delay, signal_in, 0.5, 30);
  patch.timeline().sendStatus(delay, signal_in, PS_CHANGED_ONCE, 90);
  EXPECT_EQ(patch.timeline().pending(), 2u);  // held until the patch runs
  EXPECT_EQ(delay.pendingEvents(), queued_at_open);

  EXPECT_EQ(blocksOf(patch, 128), (std::vector<int32_t>{64, 64}));
  EXPECT_EQ(patch.timeline().pending(), 0u);
  const auto& recorded = patch.recording(delay, out);
  ASSERT_EQ(recorded.size(), 128u);
  for (size_t k = 0; k < recorded.size(); ++k)
    ASSERT_EQ(recorded[k], k <= 30 ? 0.0f : 0.5f) << "sample " << k;  // one sample late
}

TEST(Timeline, AChangeWhoseClockHasPassedIsMadeAtTheNextBlock) {
  host::Patch patch(1000.0f, 64);
  auto& gate = patch.add(PLUGIN_FLOAT_TO_BOOL);
  const int32_t in = patch.recorder().add(gate, 0, true, true);
  patch.open();
  patch.run(100);
  patch.timeline().setGuiValue(gate, 0, 0.35f, 50);
  EXPECT_EQ(blocksOf(patch, 100), (std::vector<int32_t>{64, 36}));
  const auto& recorded = patch.recorder().channel(in).all;
  ASSERT_EQ(recorded.size(), 200u);
  EXPECT_EQ(recorded[99], 0.0f);
  EXPECT_EQ(recorded[100], 0.35f);
}

// A change made at a clock may time another at the same clock: made in turn.
TEST(Timeline, AChangeMayTimeAnother) {
  host::Patch patch(1000.0f, 64);
  auto& gate = patch.add(PLUGIN_FLOAT_TO_BOOL);
  patch.open();
  host::Timeline& timeline = patch.timeline();
  std::vector<uint32_t> made;
  timeline.at(20, [&] {
    made.push_back(patch.clock());
    timeline.at(20, [&] { made.push_back(patch.clock()); });
    timeline.setGuiValue(gate, 0, 2.0f, 40);
  });
  EXPECT_EQ(blocksOf(patch, 64), (std::vector<int32_t>{20, 20, 24}));
  EXPECT_EQ(made, (std::vector<uint32_t>{20, 20}));
  EXPECT_EQ(gate.guiValueFloat(0), 2.0f);
}

TEST(Timeline, TheTransportsJumpBackToTheLoopStartEndsABlock) {
  host::Patch patch(1000.0f, 64);
  patch.add(PLUGIN_UNIT_DELAY);
  patch.transport().setPlaying(true, 0);
  patch.transport().setLoop(0.0, 100.0, 0);
  patch.open();
  EXPECT_EQ(blocksOf(patch, 250), (std::vector<int32_t>{64, 36, 64, 36, 50}));
  EXPECT_EQ(patch.transport().infoAt(patch.clock()).sample_pos, 50.0);
}

TEST(Timeline, AnUnopenedPatchRunsNothingAndHandsNothingOn) {
  host::Patch patch(1000.0f, 64);
  auto& delay = patch.add(PLUGIN_UNIT_DELAY);
  patch.timeline().set(delay, delay.pin("Active"), 1.0, 10);
  EXPECT_THROW(patch.run(64), host::HostError);
  EXPECT_EQ(patch.timeline().pending(), 1u);
  EXPECT_EQ(patch.clock(), 0u);
}

}  // namespace
