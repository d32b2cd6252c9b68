// The transport reporter driven through the stand-in host and its transport.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "host/patch.h"
#include "host/sem_instance.h"

namespace {

using host::HostAnswers;
using host::Patch;
using host::SemInstance;

// Positions in the plug-in's pin list; DescribesItself checks labels and directions against them.
constexpr int32_t kOffset = 0, kPlay = 1, kTempo = 2, kBar = 3, kBeat = 4, kFraction = 5,
                  kTime = 6, kMode = 7;
constexpr int32_t kTrack = 0, kBarMode = 1;
constexpr int32_t kOutputs[] = {kPlay, kTempo, kBar, kBeat, kFraction, kTime};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Sets what the host answers when asked whether an output is connected. The plug-in takes these
// answers at open.
HostAnswers connectedOutputs(bool connected = true) {
  HostAnswers answers;
  for (int32_t pin : kOutputs) answers.connected[pin] = connected;
  return answers;
}

// A patch holding one transport reporter with its outputs recorded. It is left unopened, so a test
// can first set the transport and inputs that the opening and the first call are to see.
struct Locator {
  explicit Locator(int32_t block, HostAnswers answers = connectedOutputs(), float rate = 44100.0f)
      : patch(rate, block) {
    patch.logCalls();
    m = static_cast<SemInstance*>(&patch.add(PLUGIN_SONG_LOCATOR, "", answers));
    for (int32_t pin : kOutputs) patch.record(*m, pin);
  }
  // Indexed by samples since the start of the run, not by position in a block.
  const std::vector<float>& out(int32_t pin) const { return patch.recording(*m, pin); }
  std::vector<host::CallRecord> statuses(int32_t pin) const {
    std::vector<host::CallRecord> found;
    for (const auto& c : m->calls().withOpcode(HOST_PIN_STATUS))
      if (c.index == pin) found.push_back(c);
    return found;
  }
  host::Transport& transport() { return patch.transport(); }
  Patch patch;
  SemInstance* m;
};

TEST(SongLocator, DescribesItself) {
  Locator f(16);
  ASSERT_EQ(f.m->pins().size(), 8u);
  const char* labels[] = {"Bar Start Offset", "Play Status", "Tempo/BPM",      "BAR",
                          "BEAT",             "Beat: Fraction", "Time(s)", "Beat Output Mode"};
  for (int32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(f.m->pins()[i].label, labels[i]) << "pin " << i;
    EXPECT_EQ(f.m->pins()[i].flags, 0) << "pin " << i;
    // The offset and the mode are the two inputs; the other six pins are sample-rate outputs.
    const bool input = i == kOffset || i == kMode;
    EXPECT_EQ(f.m->pins()[i].direction, input ? DR_IN : DR_OUT) << "pin " << i;
    EXPECT_EQ(f.m->pins()[i].datatype, input ? DT_CHOICE : DT_FSAMPLE) << "pin " << i;
  }
  EXPECT_EQ(f.m->pins()[kOffset].list_text, "-4=-4,-3,-2,-1,0,1,2,3,4");
  EXPECT_EQ(f.m->pins()[kOffset].default_text, "0");
  EXPECT_EQ(f.m->pins()[kMode].list_text, "Track,Bar");
  EXPECT_EQ(f.m->pins()[kMode].default_text, "0");
  SEPinProperties none{};
  // One past the last pin: the answer 0 ends a host's walk through the pins.
  EXPECT_EQ(f.m->dispatch(DISP_GET_PIN_PROPERTIES, 8, 0, &none), 0);
  EXPECT_EQ(f.m->moduleName(), "ZT_Song_Locator");
  EXPECT_EQ(f.m->moduleId(), "SONG_LOC_DATA_ZT2003a");
  EXPECT_EQ(f.m->sdkVersion(), 2230);
  EXPECT_EQ(f.m->dsp()->magic, 0x0A750000u);
  ASSERT_NE(f.m->gui(), nullptr);
  EXPECT_EQ(f.m->gui()->magic, SEGUI_MAGIC);
  // The plain GUI half declares nothing and answers the base's 0.
  EXPECT_EQ(f.m->guiPinCount(), 0);
  EXPECT_EQ(f.m->guiDispatch(10), 0);

  const auto& file = f.m->file();
  // The file holds a single module, at index 0. An unsupported kind for it and an index past it
  // both give null.
  EXPECT_EQ(file.makeModule(0, 3, nullptr, 0), nullptr);
  EXPECT_EQ(file.makeModule(1, 1, nullptr, 0), nullptr);
  ModuleProperties untouched{};
  // A marker value: the refused call must leave the structure as it was passed.
  untouched.flags = 77;
  EXPECT_EQ(file.getModuleProperties(1, &untouched), 0);
  EXPECT_EQ(untouched.name, nullptr);
  ModuleProperties properties{};
  properties.flags = 77;
  ASSERT_EQ(file.getModuleProperties(0, &properties), 1);
  EXPECT_EQ(properties.flags, 77) << "left as the host passed it";
  EXPECT_NE(std::string(properties.about).find("Version 2.0"), std::string::npos);
}

// Bar and beat from one time record: the first call computes them.
struct BarBeatCase {
  // The beat count is h = denominator * ppq / 4, w = floor(h) and B = w + offset * numerator. BAR
  // shows 0.1 * (floor(B / numerator) + 1). BEAT shows 0.1 * (B + 1) in Track mode and counts B
  // within its bar in Bar mode.
  int32_t numerator;
  int32_t denominator;
  int32_t offset;
  int32_t mode;
  double ppq;
  float bar;
  float beat;
};

// Lets GoogleTest and the assertion messages print a case in readable form instead of as raw
// bytes.
std::ostream& operator<<(std::ostream& os, const BarBeatCase& c) {
  return os << c.numerator << "/" << c.denominator << " offset " << c.offset << " mode "
            << (c.mode == kTrack ? "Track" : "Bar") << " ppq " << c.ppq << " -> BAR " << c.bar
            << " BEAT " << c.beat;
}

class SongLocatorBarBeat : public ::testing::TestWithParam<BarBeatCase> {};

TEST_P(SongLocatorBarBeat, FromTheHostPosition) {
  const BarBeatCase& c = GetParam();
  Locator f(8);
  // Set before open, so the first time record already holds the case. The transport is stopped, so
  // the values must stay the same over the whole block.
  f.transport().setTimeSignature(c.numerator, c.denominator);
  f.transport().setPpqPosition(c.ppq, 0);
  f.m->set(kOffset, c.offset);
  f.m->set(kMode, c.mode);
  f.patch.open();
  f.patch.run(8);
  for (int k = 0; k < 8; ++k) {
    ASSERT_NEAR(f.out(kBar)[k], c.bar, 1e-6) << c << " sample " << k;
    ASSERT_NEAR(f.out(kBeat)[k], c.beat, 1e-6) << c << " sample " << k;
  }
}

// For 3/4, offset 2 and ppq 7, w is 7 and B = 7 + 2 * 3 = 13. The bar index is 4, so BAR is 0.5.
// BEAT is 1.4 in Track mode; in Bar mode 13 leaves 1 over, giving 0.2. Negative beats count by
// floor, so w = -1 is the last beat of bar -1.
constexpr BarBeatCase kBarBeatCases[] = {
    {4, 4, -1, kBarMode, 0.0, 0.0f, 0.1f},   // B = -4, bar index -1
    {4, 4, -1, kTrack, 0.0, 0.0f, -0.3f},
    {6, 8, 0, kBarMode, 1.5, 0.1f, 0.4f},    // h = 3
    {6, 8, 0, kTrack, 1.5, 0.1f, 0.4f},
    {7, 8, 0, kBarMode, 3.25, 0.1f, 0.7f},   // h = 6.5
    {4, 4, 0, kBarMode, 2.75, 0.1f, 0.3f},   // w = 2
    {4, 4, 0, kTrack, -0.5, 0.0f, 0.0f},     // w = -1, bar index -1
    {4, 4, 0, kBarMode, -0.5, 0.0f, 0.4f},   // last beat of bar -1
    {3, 4, 2, kBarMode, 7.0, 0.5f, 0.2f},    // B = 13
    {3, 4, 2, kTrack, 7.0, 0.5f, 1.4f},
    {4, 4, 4, kBarMode, 0.0, 0.5f, 0.1f},
    {4, 4, -4, kBarMode, 17.0, 0.1f, 0.2f},  // B = 1
    {0, 0, 0, kBarMode, 5.0, 0.2f, 0.2f},    // 0/0 counts as 4/4
    {0, 8, 1, kTrack, 5.0, 0.4f, 1.5f},      // h = 10, B = 14
    {3, 0, 0, kBarMode, 5.0, 0.2f, 0.3f},    // x/0 counts as x/4
    {2, 2, 0, kBarMode, 3.0, 0.1f, 0.2f},    // h = 1.5
};
INSTANTIATE_TEST_SUITE_P(Cases, SongLocatorBarBeat, ::testing::ValuesIn(kBarBeatCases));

// The whole beat, floor(h) as a 32-bit integer: what a 32-bit x86 conversion
// gives, the integer indefinite for a value out of range or NaN. Read back
// through BEAT in Track mode (0.1 per beat, beat 0 reads 0.1).
struct WholeBeatCase {
  double ppq;
  int32_t whole_beat;
};

class SongLocatorWholeBeat : public ::testing::TestWithParam<WholeBeatCase> {};

TEST_P(SongLocatorWholeBeat, FloorAsThirtyTwoBitInteger) {
  const WholeBeatCase& c = GetParam();
  Locator f(4);
  // With the default time signature the beat count equals ppq, so ppq 2.75 has whole beat 2 and
  // BEAT reads 0.3.
  f.transport().setPpqPosition(c.ppq, 0);
  f.patch.open();
  f.patch.run(4);
  // Computed in double and narrowed once at the end, since a float cannot hold every 32-bit beat
  // number.
  const float expected = static_cast<float>(static_cast<double>(c.whole_beat) * 0.1 + 0.1);
  EXPECT_FLOAT_EQ(f.out(kBeat)[0], expected) << "ppq " << c.ppq << " whole beat " << c.whole_beat;
  // The bar index follows the same conversion: floor(w / 4).
  const double bar = std::floor(static_cast<double>(c.whole_beat) / 4.0);
  EXPECT_FLOAT_EQ(f.out(kBar)[0], static_cast<float>(bar * 0.1 + 0.1)) << "ppq " << c.ppq;
}

// The pairs on either side of the 32-bit limits matter most: 2147483647.5 still floors to
// INT32_MAX, while 2147483648.0 no longer fits.
constexpr WholeBeatCase kWholeBeatCases[] = {
    {0.0, 0},
    {-0.0, 0},
    {2.75, 2},
    {2.999999, 2},
    {-0.5, -1},
    {-4.0, -4},
    {2147483647.5, INT32_MAX},
    {-2147483648.0, INT32_MIN},
    {2147483648.0, INT32_MIN},   // out of range: the integer indefinite
    {-2147483648.5, INT32_MIN},  // floor is -2^31 - 1
    {1e10, INT32_MIN},
    {1e300, INT32_MIN},
    {-1e300, INT32_MIN},
    {kInf, INT32_MIN},
    {-kInf, INT32_MIN},
    {kNaN, INT32_MIN},
};
INSTANTIATE_TEST_SUITE_P(Cases, SongLocatorWholeBeat, ::testing::ValuesIn(kWholeBeatCases));

TEST(SongLocator, TempoReadsOneTenthPerBpmAndZeroCountsAs120) {
  // -0.0 compares equal to 0.0, so both zeros must read as 120 BPM, a level of 12.0.
  for (double bpm : {0.0, -0.0, 97.5, 240.0}) {
    Locator f(8);
    f.transport().setTempo(bpm, 0);
    f.patch.open();
    f.patch.run(8);
    const float expected = static_cast<float>((bpm == 0.0 ? 120.0 : bpm) * 0.1);
    EXPECT_FLOAT_EQ(f.out(kTempo)[0], expected) << "tempo " << bpm;
    EXPECT_FLOAT_EQ(f.out(kTempo)[7], expected) << "tempo " << bpm;
  }
}

TEST(SongLocator, FirstCallAnnouncesEveryConnectedOutput) {
  Locator f(16);
  f.patch.open();
  // At open: the ramps stream from the open's clock.
  for (int32_t pin : {kFraction, kTime}) {
    const auto s = f.statuses(pin);
    ASSERT_EQ(s.size(), 1u) << "pin " << pin;
    EXPECT_EQ(s[0].value, PS_STREAMING) << "pin " << pin;
    // The pointer field of a status call carries its time stamp.
    EXPECT_EQ(s[0].ptr, 0u) << "pin " << pin;
  }
  EXPECT_EQ(f.m->calls().count(HOST_PROCESS_FUNCTION_CHANGED), 1u);
  f.patch.run(16);
  for (int32_t pin : {kPlay, kTempo, kBar, kBeat}) {
    const auto s = f.statuses(pin);
    ASSERT_EQ(s.size(), 1u) << "pin " << pin;
    EXPECT_EQ(s[0].value, PS_CHANGED_ONCE) << "pin " << pin;
    EXPECT_EQ(s[0].ptr, 0u) << "pin " << pin;
  }
  EXPECT_EQ(f.out(kPlay)[0], 0.0f);  // stopped
  EXPECT_FLOAT_EQ(f.out(kTempo)[0], 12.0f);
  EXPECT_FLOAT_EQ(f.out(kBar)[0], 0.1f);
  EXPECT_FLOAT_EQ(f.out(kBeat)[0], 0.1f);
  // Nothing changes: nothing more is announced.
  const size_t before = f.m->calls().count(HOST_PIN_STATUS);
  f.patch.run(64);
  EXPECT_EQ(f.m->calls().count(HOST_PIN_STATUS), before);
  // One time record per call.
  EXPECT_EQ(f.m->calls().count(HOST_TIME_INFO), 5u);
  for (const auto& c : f.m->calls().withOpcode(HOST_TIME_INFO)) {
    EXPECT_EQ(c.index, 0);
    EXPECT_EQ(c.value, 0x2600);
    EXPECT_EQ(c.ptr, 0u);
  }
}

TEST(SongLocator, HeldOutputIsWrittenForTheCallOfTheChangeAndTheNext) {
  Locator f(16);
  f.patch.open();
  f.patch.run(16);                       // the change: countdown 16 -> 0
  // A marker written between blocks: it reads 12.0 again if the plug-in wrote the buffer and stays
  // 99.0 if it did not.
  f.m->mutableBuffer(kTempo)[3] = 99.0f;
  f.patch.run(16);                       // 0 -> -16: still written
  EXPECT_FLOAT_EQ(f.m->buffer(kTempo)[3], 12.0f);
  f.m->mutableBuffer(kTempo)[3] = 99.0f;
  f.patch.run(16);                       // negative: the host holds it
  EXPECT_EQ(f.m->buffer(kTempo)[3], 99.0f);

  // A new tempo, seen at the next call, restarts the countdown.
  f.transport().setTempo(60.0, f.patch.clock());
  f.patch.run(16);
  EXPECT_FLOAT_EQ(f.m->buffer(kTempo)[3], 6.0f);
  const auto s = f.statuses(kTempo);
  ASSERT_EQ(s.size(), 2u);
  // Three blocks of 16 had run, so the change is stamped at clock 48.
  EXPECT_EQ(s[1].ptr, 48u);
}

TEST(SongLocator, CountdownRunsBySamplesAcrossSplitCalls) {
  Locator f(16);
  f.patch.open();
  // Calls of 5, 5, 5, 1 samples: 16 -> 11 -> 6 -> 1 -> 0, then a whole
  // block more (0 -> -16), then nothing.
  for (uint32_t t : {5u, 10u, 15u}) f.m->sendStatus(kOffset, PS_CHANGED_ONCE, t);
  f.patch.run(32);
  // Placed after the second block, whose call took the countdown below zero, so the marker must
  // survive the third.
  f.m->mutableBuffer(kBeat)[0] = 99.0f;
  f.patch.run(16);
  EXPECT_EQ(f.m->buffer(kBeat)[0], 99.0f);
  for (size_t k = 0; k < 32; ++k) ASSERT_FLOAT_EQ(f.out(kBeat)[k], 0.1f) << "sample " << k;
}

TEST(SongLocator, StatusIsStampedAtTheClockOfTheCall) {
  Locator f(64);
  f.patch.open();
  f.patch.run(64);
  // A short block puts the clock at 64 + 37 = 101, so the next call starts off the 64-sample grid.
  f.patch.runBlock(37);
  f.transport().setPlaying(true, 101);
  f.patch.runBlock(64);
  const auto s = f.statuses(kPlay);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[1].value, PS_CHANGED_ONCE);
  EXPECT_EQ(s[1].ptr, 101u);
  // The play state turns between samples 100 and 101, exactly at the stamp announced.
  EXPECT_EQ(f.out(kPlay)[100], 0.0f);
  EXPECT_EQ(f.out(kPlay)[101], 1.0f);
}

TEST(SongLocator, UnconnectedOutputsAreQuietButHeldBuffersStillFilled) {
  Locator f(16, connectedOutputs(false));
  f.transport().setPlaying(true, 0);
  f.transport().setTempo(90.0, 0);
  f.transport().setPpqPosition(9.0, 0);
  f.patch.open();
  // Markers show which outputs the next block writes; the ramps and the held outputs differ here.
  for (int32_t pin : kOutputs) f.m->mutableBuffer(pin)[2] = 99.0f;
  f.patch.run(16);
  EXPECT_EQ(f.m->calls().count(HOST_PIN_STATUS), 0u);
  // Written with the last computed value: the play state is computed for
  // the ramps, the others keep their starting 0.
  EXPECT_EQ(f.m->buffer(kPlay)[2], 1.0f);
  EXPECT_EQ(f.m->buffer(kTempo)[2], 0.0f);
  EXPECT_EQ(f.m->buffer(kBar)[2], 0.0f);
  EXPECT_EQ(f.m->buffer(kBeat)[2], 0.0f);
  // The ramps are not written at all.
  EXPECT_EQ(f.m->buffer(kFraction)[2], 99.0f);
  EXPECT_EQ(f.m->buffer(kTime)[2], 99.0f);
  // Uses up the second written block of the countdown, so markers set after it must stay.
  f.patch.run(16);
  for (int32_t pin : {kPlay, kTempo, kBar, kBeat}) f.m->mutableBuffer(pin)[2] = 99.0f;
  f.patch.run(16);
  for (int32_t pin : {kPlay, kTempo, kBar, kBeat})
    EXPECT_EQ(f.m->buffer(pin)[2], 99.0f) << "pin " << pin << ": countdown over";
}

TEST(SongLocator, ConnectedFlagsAreTakenAtOpen) {
  Locator f(16, connectedOutputs(false));
  f.patch.open();
  // Connecting after open comes too late: the plug-in goes on treating the outputs as unconnected.
  for (int32_t pin : kOutputs) f.m->answers().connected[pin] = true;
  f.transport().setPlaying(true, 0);
  f.patch.run(64);
  EXPECT_EQ(f.m->calls().count(HOST_PIN_STATUS), 0u);

  Locator g(16, connectedOutputs(true));
  g.patch.open();
  // The reverse case: outputs connected at open keep being announced, here once at the start and
  // once for the new tempo.
  for (int32_t pin : kOutputs) g.m->answers().connected[pin] = false;
  g.patch.run(16);
  g.transport().setTempo(100.0, 16);
  g.patch.run(16);
  EXPECT_EQ(g.statuses(kTempo).size(), 2u);
  EXPECT_FLOAT_EQ(g.out(kTempo)[16], 10.0f);
}

TEST(SongLocator, ConnectionToAnotherModuleCountsAsConnected) {
  Patch patch(44100.0f, 16);
  patch.logCalls();
  auto& locator = static_cast<SemInstance&>(patch.add(PLUGIN_SONG_LOCATOR));
  auto& delay = static_cast<SemInstance&>(patch.add(PLUGIN_UNIT_DELAY));
  delay.set("Active", 1);
  // Here the connection comes from a cable in the patch rather than from a scripted answer.
  patch.connect(locator, "Tempo/BPM", delay, "Signal In");
  patch.record(delay, delay.pin("Out"));
  patch.open();
  patch.run(32);
  const auto statuses = locator.calls().withOpcode(HOST_PIN_STATUS);
  ASSERT_EQ(statuses.size(), 1u) << "only the connected output is announced";
  EXPECT_EQ(statuses[0].index, kTempo);
  EXPECT_FLOAT_EQ(patch.recording(delay, delay.pin("Out"))[1], 12.0f);
}

TEST(SongLocator, StoppedTransportHoldsTimeAndFraction) {
  Locator f(32);
  f.transport().setPpqPosition(2.25, 0);  // 2.25 quarter notes at 120 BPM: 49612.5 samples
  f.patch.open();
  f.patch.run(96);
  // 2.25 quarter notes at 120 BPM last 1.125 s, so the time output holds 0.1125. The quarter beat
  // past beat 2 gives a fraction of 0.025.
  const float time = static_cast<float>(2.25 * 0.5 * 44100.0 * 0.1 / 44100.0);
  for (size_t k = 0; k < 96; ++k) {
    ASSERT_EQ(f.out(kPlay)[k], 0.0f) << k;
    ASSERT_FLOAT_EQ(f.out(kTime)[k], time) << k;
    ASSERT_FLOAT_EQ(f.out(kFraction)[k], 0.025f) << k;
  }
}

TEST(SongLocator, TimeRampsOneVoltPerSecondWhilePlaying) {
  Locator f(64, connectedOutputs(), 1000.0f);
  // Position 500 at 1000 Hz is half a second, so the ramp starts at 0.05 and climbs 0.0001 per
  // sample.
  f.transport().locate(500.0, 0);
  f.transport().setPlaying(true, 0);
  f.patch.open();
  f.patch.run(640);
  for (size_t k = 0; k < 640; ++k)
    ASSERT_NEAR(f.out(kTime)[k], (500.0 + k) * 0.1 / 1000.0, 1e-6) << "sample " << k;
  // Stopping holds the position reached.
  f.transport().setPlaying(false, 640);
  f.patch.run(64);
  // 500 + 640 = 1140 samples were reached when the transport stopped, which holds the output at
  // 0.114.
  EXPECT_NEAR(f.out(kTime).back(), 1140.0 * 0.1 / 1000.0, 1e-6);
  EXPECT_EQ(f.out(kPlay).back(), 0.0f);
}

// Beat: Fraction slides from 0 to 1 V across every beat of the time
// signature and is continuous from call to call.
struct FractionCase {
  double bpm;
  int32_t denominator;
  int32_t block;
};

class SongLocatorFraction : public ::testing::TestWithParam<FractionCase> {};

TEST_P(SongLocatorFraction, FollowsThePositionWithinTheBeat) {
  const FractionCase& c = GetParam();
  const float rate = 1000.0f;
  Locator f(c.block, connectedOutputs(), rate);
  f.transport().setTempo(c.bpm, 0);
  f.transport().setTimeSignature(4, c.denominator);
  // Starts inside a beat, so the ramp must begin at the right phase and not at 0.
  f.transport().setPpqPosition(0.3, 0);
  f.transport().setPlaying(true, 0);
  f.patch.open();
  const int32_t n = 4000;
  f.patch.run(n);
  const auto& out = f.out(kFraction);
  for (int32_t k = 0; k < n; ++k) {
    // The expected position is computed afresh for each sample, so an error that grows from call
    // to call would show. At 120 BPM, sample 350 is at ppq 0.3 + 0.35 * 2 = 1.0, the start of a
    // quarter-note beat.
    const double ppq = 0.3 + k / static_cast<double>(rate) * c.bpm / 60.0;
    const double h = c.denominator * ppq * 0.25;
    const double fraction = h - std::floor(h);
    ASSERT_GE(out[k], 0.0f) << "sample " << k;
    ASSERT_LE(out[k], 0.1f) << "sample " << k;
    // Rounding may put the wrap one sample to either side of the computed boundary, where the two
    // values differ by almost a whole ramp. The range checks above still apply there.
    if (fraction < 1e-6 || fraction > 1 - 1e-6) continue;  // at a beat boundary
    ASSERT_NEAR(out[k], 0.1 * fraction, 1e-6)
        << c.bpm << " BPM, x/" << c.denominator << ", block " << c.block << ", sample " << k;
  }
}

// Block sizes of 1, 7 and 33 make the ramp carry over many call boundaries. Beats range from about
// 110 samples (137 BPM, x/16) to 2000 (60 BPM, x/2).
constexpr FractionCase kFractionCases[] = {
    {120.0, 4, 64}, {120.0, 8, 64}, {90.0, 4, 1}, {60.0, 2, 7}, {137.0, 16, 1000}, {45.0, 4, 33},
};
INSTANTIATE_TEST_SUITE_P(Cases, SongLocatorFraction, ::testing::ValuesIn(kFractionCases));

TEST(SongLocator, NullTimeRecordKeepsEverythingAndTheRampsRunOn) {
  Locator f(10, connectedOutputs(), 1000.0f);
  f.transport().setPlaying(true, 0);
  f.transport().setTempo(60.0, 0);
  f.transport().setPpqPosition(0.5, 0);
  f.patch.open();
  f.patch.run(10);
  const size_t statuses = f.m->calls().count(HOST_PIN_STATUS);
  f.transport().setAnswerNull(true);
  // A tempo change the plug-in cannot see, since the host now answers null.
  f.transport().setTempo(180.0, 10);
  f.patch.run(30);
  EXPECT_EQ(f.m->calls().count(HOST_PIN_STATUS), statuses);
  // Held outputs: the block after the change is still written, with the old values.
  EXPECT_FLOAT_EQ(f.out(kTempo)[15], 6.0f);
  EXPECT_EQ(f.out(kPlay)[15], 1.0f);
  // The ramps continue from where the last record left them.
  for (size_t k = 0; k < 40; ++k) {
    // ppq 0.5 at 60 BPM is half a second, 500 samples at this rate. The time keeps counting from
    // there past sample 10, where the records stop.
    ASSERT_NEAR(f.out(kTime)[k], (500.0 + k) * 0.1 / 1000.0, 1e-6) << "sample " << k;
    ASSERT_NEAR(f.out(kFraction)[k], 0.1 * (0.5 + k / 1000.0), 1e-6) << "sample " << k;
  }
}

TEST(SongLocator, NullRecordFromTheStartWritesZerosAndAnnouncesNothing) {
  Locator f(8);
  f.transport().setAnswerNull(true);
  f.patch.open();
  for (int32_t pin : kOutputs) f.m->mutableBuffer(pin)[0] = 99.0f;
  f.patch.run(8);
  // The ramps are not checked for silence, because they announce streaming at open, before any
  // time record is needed.
  EXPECT_EQ(f.statuses(kPlay).size(), 0u);
  EXPECT_EQ(f.statuses(kTempo).size(), 0u);
  for (int32_t pin : kOutputs) EXPECT_EQ(f.m->buffer(pin)[0], 0.0f) << "pin " << pin;
  // The first record then computes and announces everything.
  f.transport().setAnswerNull(false);
  // The held outputs have had no value computed so far, so the first record counts as a change for
  // all four.
  f.patch.run(8);
  for (int32_t pin : {kPlay, kTempo, kBar, kBeat}) EXPECT_EQ(f.statuses(pin).size(), 1u) << pin;
}

TEST(SongLocator, NewOffsetAndModeShowAtTheNextBeat) {
  Locator f(100, connectedOutputs(), 1000.0f);
  f.transport().setTempo(60.0, 0);  // 1000 samples per beat
  f.transport().setPlaying(true, 0);
  f.patch.open();
  // Both inputs change in the middle of beat 0. BAR and BEAT are recomputed when the whole beat
  // changes, so the old values stand until sample 1000.
  f.m->set(kOffset, 1, 250);
  f.m->set(kMode, kBarMode, 250);
  f.patch.run(2000);
  EXPECT_FLOAT_EQ(f.out(kBar)[999], 0.1f);
  EXPECT_FLOAT_EQ(f.out(kBeat)[999], 0.1f);  // Track, beat 0
  // Beat 1 shifted by one bar of four: B = 5, bar index 1, second beat of its bar.
  EXPECT_FLOAT_EQ(f.out(kBar)[1000], 0.2f);
  // B = 1 + 1 * 4 = 5 leaves 1 over in a bar of four, which reads 0.2; in Track mode it would read
  // 0.6.
  EXPECT_FLOAT_EQ(f.out(kBeat)[1000], 0.2f);
  EXPECT_FLOAT_EQ(f.out(kBeat)[1999], 0.2f);
}

TEST(SongLocator, NaNTempoAndFarPositionsStayDefined) {
  Locator f(16);
  // A NaN tempo is not zero, so it is not replaced by 120 and passes through to the output.
  f.transport().setTempo(kNaN, 0);
  f.transport().setPlaying(true, 0);
  f.patch.open();
  f.patch.run(32);
  EXPECT_TRUE(std::isnan(f.out(kTempo)[0]));
  EXPECT_EQ(f.out(kPlay)[0], 1.0f);
  // The position in quarter notes is NaN: the whole beat is the integer indefinite.
  EXPECT_FLOAT_EQ(f.out(kBeat)[0], static_cast<float>(INT32_MIN * 0.1 + 0.1));

  Locator g(16);
  // Extreme inputs together: INT32_MAX beats per bar times an offset of 4 does not fit in 32 bits,
  // nor does the beat count. The test asks only that the run completes and the play state is
  // right.
  g.transport().setTimeSignature(INT32_MAX, INT32_MIN);
  g.transport().setPpqPosition(1e300, 0);
  g.transport().setPlaying(true, 0);
  g.m->set(kOffset, 4);
  g.m->set(kMode, kBarMode);
  g.patch.open();
  g.patch.run(32);
  EXPECT_EQ(g.out(kPlay)[0], 1.0f);
}

// The factor that turns samples into an output level is shared by the instances of the plug-in.
// Opening one at another rate therefore changes the output of those already running.
TEST(SongLocator, FactorsFollowTheInstanceOpenedLast) {
  Locator first(16, connectedOutputs(), 1000.0f);
  first.transport().setPlaying(true, 0);
  first.patch.open();
  first.patch.run(16);
  EXPECT_NEAR(first.out(kTime)[10], 10 * 0.1 / 1000.0, 1e-7);
  Locator second(16, connectedOutputs(), 2000.0f);
  second.patch.open();
  first.patch.run(16);
  // The first instance keeps its own sample count, 26, but scales it by the second one's rate:
  // 0.0013 instead of the 0.0026 its own 1000 Hz would give.
  EXPECT_NEAR(first.out(kTime)[26], 26 * 0.1 / 2000.0, 1e-7);
}

}  // namespace
