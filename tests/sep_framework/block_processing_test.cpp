// The event queue and block processing: stretches between queued time
// stamps, events handled at their time, resync, deferred calls and the
// sleeping wrapper.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/raw/second_interface_module.h"
#include "probe_editions.h"
#include "probe_protocol.h"
#include "probe_trace.h"

namespace sep_test {
namespace {

using Trace = std::vector<std::string>;

// Drives one probe instance per framework edition. A test posts events, runs a block and compares
// the probe's reports as text lines. The instance is built from the file and the host, so it is
// declared after both and destroyed before them.
class BlockProcessingTest : public testing::TestWithParam<ProbeEdition> {
 protected:
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, so a plug-in without an entry is
    // not driven.
    ASSERT_NE(m_file->main, nullptr);
    // Expected stamps in the tests count from 1000, so the clock is set before the instance opens.
    m_host.answers.sample_clock = 1000;
    m_instance.open();
    m_host.calls().clear();
  }
  void message(uint32_t time_stamp, int32_t value) {
    m_instance.postEvent(time_stamp, EV_MESSAGE, value, 0, 0);
  }
  // The log is cleared first, so the trace covers this block alone. Events posted earlier stay
  // queued in the instance.
  Trace run(int32_t count) {
    m_host.calls().clear();
    m_instance.runBlock(count);
    return probeTrace(m_host.calls().all());
  }

  std::shared_ptr<host::PluginFile> m_file = host::PluginFile::open(GetParam().path);
  host::raw::Host m_host{probe::DESCRIBED_PINS, 64};
  host::raw::SepModule m_instance{*m_file, &m_host};
};

TEST_P(BlockProcessingTest, SplitsTheBlockAtQueuedStampsAndKeepsLaterEvents) {
  message(1010, 10);
  message(1010, 11);
  message(1070, 12);
  // A process line reads start+count @clock at the start of the stretch. The stamp 1010 cuts the
  // 64 samples into 10 and 54, and the two messages there cause a single cut.
  EXPECT_EQ(run(64), (Trace{"A 0+10 @1000", "message 10 @1010", "message 11 @1010",
                            "A 10+54 @1010"}));
  EXPECT_FALSE(m_instance.eventsIdle()) << "the event at 1070 waits";
  // The second block starts at 1064, so the event at 1070 falls 6 samples into it.
  EXPECT_EQ(run(64), (Trace{"A 0+6 @1064", "message 12 @1070", "A 6+58 @1070"}));
  EXPECT_TRUE(m_instance.eventsIdle());
}

TEST_P(BlockProcessingTest, EqualStampsKeepPostingOrderAndEarlierStampsGoFirst) {
  // The values number the posting order, so the trace shows how the queue sorted them.
  message(1020, 1000);
  message(1020, 1001);
  message(1005, 1002);
  message(1020, 1003);
  message(1005, 1004);
  EXPECT_EQ(run(64), (Trace{"A 0+5 @1000", "message 1002 @1005", "message 1004 @1005",
                            "A 5+15 @1005", "message 1000 @1020", "message 1001 @1020",
                            "message 1003 @1020", "A 20+44 @1020"}));
}

TEST_P(BlockProcessingTest, EventAtTheCurrentClockComesBeforeAnySample) {
  message(1000, 7);
  EXPECT_EQ(run(64), (Trace{"message 7 @1000", "A 0+64 @1000"}));
}

TEST_P(BlockProcessingTest, EventAtTheBlockEndWaitsForTheNextBlock) {
  // The block covers clocks 1000 to 1063; 1064 is the first sample of the next one.
  message(1064, 7);
  EXPECT_EQ(run(64), (Trace{"A 0+64 @1000"}));
  EXPECT_EQ(run(64), (Trace{"message 7 @1064", "A 0+64 @1064"}));
}

TEST_P(BlockProcessingTest, StaleStampIsHandledAtOnce) {
  run(64);  // clock now 1064
  message(1020, 7);
  // The message reports its own stamp, 1020, while the clock stays at 1064, and no stretch is
  // processed before it.
  EXPECT_EQ(run(64), (Trace{"message 7 @1020", "A 0+64 @1064"}));
}

TEST_P(BlockProcessingTest, ResyncReadsTheHostClockAndRestampsOlderEvents) {
  message(1020, 21);
  message(1030, 22);
  message(2010, 23);
  // The clock jumps past the stamps 1020 and 1030, which become 2000. The stamp 2010 is still
  // ahead and keeps its place.
  m_host.answers.sample_clock = 2000;
  EXPECT_EQ(m_instance.dispatch(sep::DISP_RESYNC), 0);
  EXPECT_EQ(run(64), (Trace{"message 21 @2000", "message 22 @2000", "A 0+10 @2000",
                            "message 23 @2010", "A 10+54 @2010"}));
}

TEST_P(BlockProcessingTest, EventsIdleUntilBlockProcessingConsumesTheEvent) {
  EXPECT_TRUE(m_instance.eventsIdle());
  message(1030, 21);
  EXPECT_FALSE(m_instance.eventsIdle());
  // This block ends at 1020, short of the stamp 1030; the next covers 1020 to 1039 and takes the
  // event.
  run(20);
  EXPECT_FALSE(m_instance.eventsIdle());
  run(20);
  EXPECT_TRUE(m_instance.eventsIdle());
}

TEST_P(BlockProcessingTest, ProcessFunctionChosenByAnEventRunsFromItsTime) {
  message(1010, probe::MESSAGE_ROUTINE_B);
  message(1040, probe::MESSAGE_ROUTINE_A);
  // The probe reports a message before it switches routine, so the new letter shows from the
  // stretch after it.
  EXPECT_EQ(run(64), (Trace{"A 0+10 @1000", "message 2 @1010", "B 10+30 @1010",
                            "message 1 @1040", "A 40+24 @1040"}));
}

TEST_P(BlockProcessingTest, StartOffsetCarriesThroughTheStretches) {
  message(1010, 7);
  m_host.calls().clear();
  // 30 samples from buffer position 16: the offset moves the position, not the clock, so 1010 is
  // reached at 16 + 10 = 26.
  m_instance.runBlock(30, 16);
  EXPECT_EQ(probeTrace(m_host.calls().all()),
            (Trace{"A 16+10 @1000", "message 7 @1010", "A 26+20 @1010"}));
}

TEST_P(BlockProcessingTest, EmptyBlockHandlesOnlyDueEvents) {
  message(1000, 21);
  message(1001, 22);
  // With no samples to process, the event at 1000 is due and handled without a process call; the
  // one at 1001 waits.
  EXPECT_EQ(run(0), (Trace{"message 21 @1000"}));
  EXPECT_EQ(run(4), (Trace{"A 0+1 @1000", "message 22 @1001", "A 1+3 @1001"}));
}

TEST_P(BlockProcessingTest, DeferredCallRunsAtItsStamp) {
  m_instance.dispatch(probe::ASK_DEFERRED, 0, 1020);
  // Same stamp as the deferred call but queued after it, so it is handled second.
  message(1020, 5);
  EXPECT_FALSE(m_instance.eventsIdle());
  EXPECT_EQ(run(64), (Trace{"A 0+20 @1000", "deferred @1020", "message 5 @1020",
                            "A 20+44 @1020"}));
  EXPECT_TRUE(m_instance.eventsIdle());
}

TEST_P(BlockProcessingTest, HostCannotPostADeferredCall) {
  m_instance.postEvent(1000, sep::EV_DEFERRED_CALL, 0, 0, 0x1234);
  // The queue is already empty before a block runs, so the event was refused when posted, not
  // dropped later.
  EXPECT_TRUE(m_instance.eventsIdle());
  EXPECT_EQ(run(8), (Trace{"A 0+8 @1000"}));
}

TEST_P(BlockProcessingTest, UnknownEventTypeIsConsumedAndIgnored) {
  m_instance.postEvent(1004, 77, 1, 2, 3);
  // The event leaves no report, but its stamp still splits the block at sample 4.
  EXPECT_EQ(run(8), (Trace{"A 0+4 @1000", "A 4+4 @1004"}));
  EXPECT_TRUE(m_instance.eventsIdle());
}

TEST_P(BlockProcessingTest, SleepingWrapperAsksForSleepOnceTheCountdownRunsOut) {
  // A countdown of 100 outlasts the first 64 samples and runs out in the second block. Later
  // blocks ask for sleep again.
  m_instance.dispatch(probe::ASK_SLEEPY, 0, 100);
  EXPECT_EQ(run(64), (Trace{"A 0+64 @1000"}));
  EXPECT_EQ(run(64), (Trace{"A 0+64 @1064", "sleep"}));
  EXPECT_EQ(run(64), (Trace{"A 0+64 @1128", "sleep"}));
}

TEST_P(BlockProcessingTest, SleepingWrapperStaysAwakeWhileAnEventWaits) {
  m_instance.dispatch(probe::ASK_SLEEPY, 0, 10);
  message(1100, 9);
  // The countdown of 10 is used up in this block, but the event at 1100 is still queued, so no
  // sleep is asked for.
  EXPECT_EQ(run(64), (Trace{"A 0+64 @1000"}));
  EXPECT_EQ(run(64), (Trace{"A 0+36 @1064", "message 9 @1100", "A 36+28 @1100", "sleep"}));
}

INSTANTIATE_TEST_SUITE_P(Editions, BlockProcessingTest, testing::ValuesIn(kProbeEditions),
                         editionName);

}  // namespace
}  // namespace sep_test
