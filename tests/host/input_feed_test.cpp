// The input feed and the status routes on their own, without a module: a
// pin table of a few pins, the feed that fills and queues for it, and a
// route from another table's output. What reaches an input, at which
// sample, and what the module would hear of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/engine_context.h"
#include "host/input_feed.h"
#include "host/pin_table.h"
#include "host/run_slot.h"
#include "host/status_route.h"

namespace {

host::PinInfo pinOf(int32_t index, int32_t direction, int32_t datatype) {
  host::PinInfo pin;
  pin.index = index;
  pin.property_index = index;
  pin.label = "p" + std::to_string(index);
  pin.direction = direction;
  pin.datatype = datatype;
  return pin;
}

// One instance's table (a sample input, a float input, a sample output)
// and its feed, opened at clock 0.
struct Fed {
  explicit Fed(host::EngineContext& context) : feed(table, context, slot) {
    table.add(pinOf(0, DR_IN, DT_FSAMPLE));
    table.add(pinOf(1, DR_IN, DT_FLOAT));
    table.add(pinOf(2, DR_OUT, DT_FSAMPLE));
    table.setBlockSize(8);
    table.finish(false, 0);
    feed.sizeTo(table.size());
  }
  void open() {
    feed.prepare();
    feed.markOpen();
  }
  std::vector<float> block(uint32_t clock, int32_t count) {
    feed.fillInputs(clock, count);
    const float* b = table.state(0).buffer;
    return std::vector<float>(b, b + count);
  }
  std::string name = "fed";
  host::PinTable table{name};
  host::SlotHold slot;
  host::InputFeed feed;
};

TEST(InputFeed, AValueSetWithinABlockReachesTheBufferAtItsSample) {
  host::EngineContext context;
  Fed fed(context);
  fed.feed.set(0, 0.5, {});
  fed.open();
  fed.feed.set(0, 1.0, 3u);
  EXPECT_EQ(fed.block(0, 8), (std::vector<float>{0.5f, 0.5f, 0.5f, 1, 1, 1, 1, 1}));
  // The module hears the change at the same sample.
  ASSERT_EQ(fed.feed.events().size(), 1u);
  EXPECT_EQ(fed.feed.events().front().time_stamp, 3u);
  EXPECT_EQ(fed.feed.events().front().value1, PS_CHANGED_ONCE);
  // The next block holds the new value throughout.
  EXPECT_EQ(fed.block(8, 8), std::vector<float>(8, 1.0f));
}

TEST(InputFeed, StreamedSamplesStartAtTheirClockAndHoldTheLast) {
  host::EngineContext context;
  Fed fed(context);
  fed.open();
  fed.feed.streamSamples(0, {1, 2, 3}, 2u);
  EXPECT_EQ(fed.block(0, 8), (std::vector<float>{0, 0, 1, 2, 3, 3, 3, 3}));
  EXPECT_EQ(fed.feed.events().front().value1, PS_STREAMING);
  // A block of one sample at a time gives the same samples.
  Fed single(context);
  single.open();
  single.feed.streamSamples(0, {1, 2, 3}, 2u);
  std::vector<float> samples;
  for (uint32_t c = 0; c < 8; ++c) samples.push_back(single.block(c, 1)[0]);
  EXPECT_EQ(samples, (std::vector<float>{0, 0, 1, 2, 3, 3, 3, 3}));
}

TEST(InputFeed, AQueuedEventTakesTheInstanceOffTheDirectCall) {
  host::EngineContext context;
  Fed fed(context);
  fed.open();
  host::RunSlot slot;
  slot.direct = true;
  fed.slot.attach(&slot);
  fed.feed.set(1, 0.25, {});
  EXPECT_FALSE(slot.direct);
  // Its value goes into the table only as it is delivered.
  EXPECT_EQ(fed.table.state(1).value, 0.0);
  fed.feed.deliverValue(fed.feed.events().take(), host::InputFeed::Variables::Write);
  EXPECT_EQ(fed.table.state(1).value, 0.25);
}

// A connected input's open-time status is the host's guess until the output
// announces its own for the open clock: then the module hears that one
// instead, once; a later status is queued beside.
TEST(StatusRoute, TheOutputsStatusAtOpenTakesThePlaceOfTheHostsGuess) {
  host::EngineContext context;
  Fed upstream(context);
  Fed first(context);
  Fed second(context);
  host::StatusRoutes routes;
  host::StatusRoute& route = routes.make();
  for (Fed* to : {&first, &second}) {
    to->feed.connect(0, upstream.table, 2);
    route.add(to->feed, 0);
  }
  for (Fed* f : {&upstream, &first, &second}) f->open();
  for (Fed* f : {&first, &second}) f->feed.initialStatuses();
  ASSERT_EQ(first.feed.events().size(), 2u);  // both inputs' statuses of open

  host::PendingEvent announced;
  announced.type = EV_PIN_CHANGE;
  announced.value1 = PS_STREAMING;
  announced.time_stamp = 0;
  route.deliver(announced);
  announced.value1 = PS_QUIET;
  announced.time_stamp = 5;
  route.deliver(announced);
  for (Fed* f : {&first, &second}) {
    host::PendingEvents& events = f->feed.events();
    ASSERT_EQ(events.size(), 3u) << f->name;
    const host::PendingEvent input = events.take();
    EXPECT_EQ(input.ptr, 0);
    EXPECT_EQ(input.value1, PS_STREAMING);
    EXPECT_FALSE(input.initial);
    events.take();  // the float input's own
    const host::PendingEvent later = events.take();
    EXPECT_EQ(later.ptr, 0);
    EXPECT_EQ(later.value1, PS_QUIET);
    EXPECT_EQ(later.time_stamp, 5u);
  }
}

}  // namespace
