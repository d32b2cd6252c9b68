// The one-sample delay driven through the stand-in host.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <vector>

#include "host/engine_observer.h"
#include "host/patch.h"
#include "host/sem_instance.h"

namespace {

using host::Patch;
using host::SemInstance;

// Runs the unit delay plug-in inside a host patch and checks its recorded output, the statuses and
// sleep requests it sends, and whether it still writes its buffer. A test sets pins and input
// before open, runs a number of samples, then reads back the recording or the call log. Inputs are
// mostly ramps, so a wrong delay shows up as a wrong number at a known index. Later tests add an
// observer that collects output statuses in stamp order, to compare the last status announced with
// what the output really carries. These three constants index the plug-in's pins throughout.
constexpr int32_t kIn = 0, kOut = 1, kActive = 2;

// Consecutive values from first: ramp(8) is 1 to 8, so input sample i holds i + 1 and a one-sample
// delay outputs exactly i.
std::vector<float> ramp(size_t n, float first = 1.0f) {
  std::vector<float> v(n);
  std::iota(v.begin(), v.end(), first);
  return v;
}

// The delay pointer refers to the instance that patch.add returned by reference; the fixture
// doesn't delete it. The static_cast is unchecked, so it holds only while PLUGIN_UNIT_DELAY names
// a SemInstance.
struct Fixture {
  explicit Fixture(int32_t block) : patch(44100.0f, block) {
    patch.logCalls();
    delay = static_cast<SemInstance*>(&patch.add(PLUGIN_UNIT_DELAY));
  }
  Patch patch;
  SemInstance* delay;
};

// The pin count is asserted first because the checks after it index the list.
TEST(UnitDelay, DescribesItsPins) {
  Fixture f(4);
  ASSERT_EQ(f.delay->pins().size(), 3u);
  EXPECT_EQ(f.delay->pins()[kIn].label, "Signal In");
  EXPECT_EQ(f.delay->pins()[kOut].label, "Out");
  EXPECT_EQ(f.delay->pins()[kActive].label, "Active");
  EXPECT_EQ(f.delay->pins()[kActive].list_text, "OFF,ON");
  EXPECT_EQ(f.delay->moduleId(), "One_Tick_Z-1_ZT2003");
  EXPECT_EQ(f.delay->dsp()->magic, 0x5D5B01E0u);
  EXPECT_NE(f.delay->gui(), nullptr);
}

// Two blocks of 4: output 4 at index 4 is input sample 3, so it has to be carried over the block
// boundary.
TEST(UnitDelay, OutputIsTheInputOneSampleLateAcrossBlocks) {
  Fixture f(4);
  f.delay->set(kActive, 1);
  f.delay->streamSamples(kIn, ramp(8));
  f.patch.record(*f.delay, kOut);
  f.patch.open();
  f.patch.run(8);
  EXPECT_EQ(f.patch.recording(*f.delay, kOut), (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7}));
}

// A block split by events gives the same samples as whole blocks.
class UnitDelaySplits : public ::testing::TestWithParam<int32_t> {};

TEST_P(UnitDelaySplits, SplitBlocksMatchWholeBlocks) {
  const int32_t block = GetParam();
  // Starting at -7.5 in steps of 1, the input skips from -0.5 to 0.5 and is never 0, so the
  // leading 0 in the output can't be an input sample. Halves are exact in float, which allows
  // comparison by equality.
  std::vector<float> input = ramp(300, -7.5f);
  // Each call builds its own fixture, so no held sample carries over from the whole run to the
  // split one.
  auto render = [&](bool split) {
    Fixture f(block);
    f.delay->set(kActive, 1);
    f.delay->streamSamples(kIn, input);
    f.patch.record(*f.delay, kOut);
    f.patch.open();
    if (split) {
      // A status event every 3 samples splits every block.
      for (uint32_t t = 1; t < 300; t += 3) f.delay->sendStatus(kIn, PS_STREAMING, t);
    }
    f.patch.run(300);
    return f.patch.recording(*f.delay, kOut);
  };
  const auto whole = render(false);
  EXPECT_EQ(render(true), whole) << "block " << block;
  EXPECT_EQ(whole[0], 0.0f);
  for (size_t i = 1; i < whole.size(); ++i) ASSERT_EQ(whole[i], input[i - 1]) << "sample " << i;
}

// Size 1 makes every sample cross a block boundary, 7 and 64 don't divide the 300 samples evenly,
// and 1024 is longer than the whole run.
INSTANTIATE_TEST_SUITE_P(BlockSizes, UnitDelaySplits, ::testing::Values(1, 2, 3, 4, 7, 64, 1024));

TEST(UnitDelay, InputChangingOnceSettlesAndStopsWriting) {
  Fixture f(16);
  f.delay->set(kActive, 1);
  f.delay->set(kIn, 0.25);
  f.patch.record(*f.delay, kOut);
  f.patch.open();
  f.patch.run(16);
  // The one-off input at clock 0 reaches the output at 1.
  const auto statuses = f.delay->calls().withOpcode(HOST_PIN_STATUS);
  // Guards the back() calls that follow. In a logged status, index is the pin, value the status
  // and ptr the sample clock it is stamped with.
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back().index, kOut);
  EXPECT_EQ(statuses.back().value, PS_CHANGED_ONCE);
  EXPECT_EQ(statuses.back().ptr, 1u);
  // This brings the total to 48 samples, well past the 18 needed with a block of 16.
  f.patch.run(32);
  // After block size + 2 samples the routine stops writing: a marker stays.
  f.delay->mutableBuffer(kOut)[5] = 99.0f;
  // One full block, which would overwrite index 5 if the routine still wrote.
  f.patch.run(16);
  EXPECT_EQ(f.delay->buffer(kOut)[5], 99.0f);
  EXPECT_EQ(f.delay->calls().count(HOST_SLEEP), 0u);
  const auto& out = f.patch.recording(*f.delay, kOut);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], 0.25f);
}

// Active is never set, so this relies on the pin starting off. The input ramp has no zeros, so a
// silent output can only come from the delay being inactive.
TEST(UnitDelay, InactiveWritesSilenceAndAsksToSleep) {
  Fixture f(8);
  f.delay->streamSamples(kIn, ramp(100));
  f.patch.record(*f.delay, kOut);
  f.patch.open();
  f.patch.run(8);
  EXPECT_EQ(f.delay->calls().count(HOST_SLEEP), 0u);
  f.patch.run(8);  // 16 > 8 + 2: sleep is asked
  EXPECT_EQ(f.delay->calls().count(HOST_SLEEP), 1u);
  EXPECT_TRUE(f.delay->sleeping());
  // A further 64 samples must not repeat the request.
  f.patch.run(64);
  EXPECT_EQ(f.delay->calls().count(HOST_SLEEP), 1u);
  for (float v : f.patch.recording(*f.delay, kOut)) ASSERT_EQ(v, 0.0f);
}

TEST(UnitDelay, ActiveOffAnnouncesAtTheClockAndOnResumesWithTheHeldSample) {
  Fixture f(4);
  f.delay->set(kActive, 1);
  f.delay->streamSamples(kIn, ramp(40));
  f.patch.record(*f.delay, kOut);
  f.patch.open();
  f.patch.run(4);  // out 0 1 2 3, holds 4
  f.delay->set(kActive, 0, 4);
  f.patch.run(4);
  // Copied before Active goes back on, so it is the status for switching off. Its stamp is 4
  // itself, not 5: silence starts at the event, whereas an input change reaches the output one
  // sample later.
  const auto off = f.delay->calls().withOpcode(HOST_PIN_STATUS).back();
  EXPECT_EQ(off.value, PS_CHANGED_ONCE);
  EXPECT_EQ(off.ptr, 4u);
  f.delay->set(kActive, 1, 8);
  f.patch.run(4);
  const auto& out = f.patch.recording(*f.delay, kOut);
  EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 4), (std::vector<float>{0, 1, 2, 3}));
  EXPECT_EQ(std::vector<float>(out.begin() + 4, out.begin() + 8), (std::vector<float>{0, 0, 0, 0}));
  // The held sample is the last input sample seen while delaying.
  EXPECT_EQ(out[8], 4.0f);
  // Input sample 8 is 9. Inputs 5 to 8 arrived while the delay was off and never appear.
  EXPECT_EQ(out[9], 9.0f);
}

TEST(UnitDelay, ResyncClearsTheHeldSample) {
  Fixture f(4);
  f.delay->set(kActive, 1);
  f.delay->streamSamples(kIn, ramp(8));
  f.patch.record(*f.delay, kOut);
  f.patch.open();
  f.patch.run(4);
  // Sent between blocks, when the held sample is 4; without the clearing, output 4 would be 4.
  f.delay->dispatch(DISP_RESYNC);
  f.patch.run(4);
  EXPECT_EQ(f.patch.recording(*f.delay, kOut)[4], 0.0f);
}

TEST(UnitDelay, OneSampleCallsCarryTheHeldSample) {
  Fixture f(4);
  f.delay->set(kActive, 1);
  f.delay->streamSamples(kIn, ramp(4));
  f.patch.record(*f.delay, kOut);
  f.patch.open();
  for (int i = 0; i < 4; ++i) f.patch.runBlock(1);
  EXPECT_EQ(f.patch.recording(*f.delay, kOut), (std::vector<float>{0, 1, 2, 3}));
}

// The statuses each instance sends for its output, as a host applies them:
// in stamp order, equal stamps in the order sent.
class OutputStatuses : public host::EngineObserver {
 public:
  struct Sent {
    int32_t status;
    uint32_t stamp;
    uint32_t clock;
  };
  void onStatusSent(const host::Instance& instance, int32_t pin, int32_t status, uint32_t stamp,
                    uint32_t clock) override {
    if (pin == kOut) m_sent[&instance].push_back(Sent{status, stamp, clock});
  }
  // Sorts a copy. The signed difference keeps the order right when the clock wraps: 0xFFFFFFFF
  // minus 1 is -2, so that stamp comes before 1. This holds while stamps lie less than 2^31 apart.
  std::vector<Sent> inStampOrder(const host::Instance& instance) const {
    auto it = m_sent.find(&instance);
    std::vector<Sent> sent = it == m_sent.end() ? std::vector<Sent>{} : it->second;
    std::stable_sort(sent.begin(), sent.end(), [](const Sent& a, const Sent& b) {
      return static_cast<int32_t>(a.stamp - b.stamp) < 0;
    });
    return sent;
  }
  // The last status in stamp order, or -1 if the instance sent none.
  int32_t inForce(const host::Instance& instance) const {
    const auto sent = inStampOrder(instance);
    return sent.empty() ? -1 : sent.back().status;
  }
  bool sent(const host::Instance& instance, int32_t status, uint32_t stamp) const {
    for (const Sent& s : inStampOrder(instance))
      if (s.status == status && s.stamp == stamp) return true;
    return false;
  }

 private:
  std::map<const host::Instance*, std::vector<Sent>> m_sent;
};

// Two input statuses at one sample clock: the status in force on the output
// is the one that describes what the output carries.
struct TwoStatusesCase {
  const char* name;
  int32_t first;
  int32_t second;
  int32_t in_force;
};

constexpr TwoStatusesCase kTwoStatuses[] = {
    {"OnceThenStreaming", PS_CHANGED_ONCE, PS_STREAMING, PS_STREAMING},
    {"StreamingThenOnce", PS_STREAMING, PS_CHANGED_ONCE, PS_CHANGED_ONCE},
};

class UnitDelayTwoStatuses : public ::testing::TestWithParam<TwoStatusesCase> {};

// After 16 samples, clock 21 is offset 5 of the next block. Streaming is stamped 21 and changed
// once 22, so when streaming arrives second its stamp of 21 would sort first and lose; to be in
// force it must also be sent with a stamp of 22 or later.
TEST_P(UnitDelayTwoStatuses, StatusInForceDescribesTheOutput) {
  const TwoStatusesCase& c = GetParam();
  constexpr uint32_t kT = 21;
  constexpr int32_t kBlock = 8;
  // Declared before the fixture so that it outlives the patch holding its address.
  OutputStatuses observer;
  Fixture f(kBlock);
  f.patch.setObserver(&observer);
  f.delay->set(kActive, 1);
  f.delay->streamSamples(kIn, ramp(400));
  f.patch.record(*f.delay, kOut);
  f.patch.open();
  f.patch.run(16);
  f.delay->sendStatus(kIn, c.first, kT);
  f.delay->sendStatus(kIn, c.second, kT);
  f.patch.run(16);
  EXPECT_EQ(observer.inForce(*f.delay), c.in_force);
  // The stamps a lone change of either kind gets are kept.
  EXPECT_TRUE(observer.sent(*f.delay, PS_STREAMING, kT));
  EXPECT_TRUE(observer.sent(*f.delay, PS_CHANGED_ONCE, kT + 1));
  // More than block size + 2 samples, so a settled output has stopped being written before the
  // marker goes in.
  f.patch.run(64);
  f.delay->mutableBuffer(kOut)[3] = -99.0f;
  f.patch.run(kBlock);
  if (c.in_force == PS_STREAMING) {
    EXPECT_NE(f.delay->buffer(kOut)[3], -99.0f) << "a streaming output goes on being written";
    const auto& out = f.patch.recording(*f.delay, kOut);
    for (size_t i = 1; i < out.size(); ++i) ASSERT_EQ(out[i], static_cast<float>(i)) << i;
  } else {
    EXPECT_EQ(f.delay->buffer(kOut)[3], -99.0f) << "a settled output is no longer written";
  }
}

INSTANTIATE_TEST_SUITE_P(OneSample, UnitDelayTwoStatuses, ::testing::ValuesIn(kTwoStatuses),
                         [](const auto& info) { return std::string(info.param.name); });

// A chain fed by a stream streams all along: each delay's output is the
// input late by its place in the chain, and its status in force streaming.
class UnitDelayChain : public ::testing::TestWithParam<int32_t> {};

// Only the first delay is fed directly. Delay k, counted from 0, is k + 1 samples late, so sample
// i holds i - k: for k = 2, sample 3 is 1. The first k + 1 samples are not checked.
TEST_P(UnitDelayChain, StreamsAllAlong) {
  const int32_t length = GetParam();
  constexpr int32_t kBlock = 16;
  constexpr size_t kSamples = 300;
  OutputStatuses observer;
  Patch patch(44100.0f, kBlock);
  patch.setObserver(&observer);
  std::vector<host::Instance*> chain;
  for (int32_t k = 0; k < length; ++k) {
    chain.push_back(&patch.add(PLUGIN_UNIT_DELAY));
    chain.back()->set(kActive, 1);
    if (k > 0) patch.connect(*chain[k - 1], kOut, *chain[k], kIn);
  }
  chain.front()->streamSamples(kIn, ramp(kSamples));
  for (host::Instance* delay : chain) patch.record(*delay, kOut);
  patch.open();
  patch.run(kSamples);
  for (int32_t k = 0; k < length; ++k) {
    EXPECT_EQ(observer.inForce(*chain[k]), PS_STREAMING) << "delay " << k + 1;
    const auto& out = patch.recording(*chain[k], kOut);
    ASSERT_EQ(out.size(), kSamples);
    for (size_t i = static_cast<size_t>(k) + 1; i < kSamples; ++i)
      ASSERT_EQ(out[i], static_cast<float>(i - static_cast<size_t>(k))) << "delay " << k + 1 << " sample " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, UnitDelayChain, ::testing::Values(1, 2, 3, 5, 12));

}  // namespace
