// QV_Spoolwright through the stand-in host, playing small files made byte by
// byte. The files are ramps: frame i holds i + kRampOffset on the left and its
// negation on the right, so every output value tells the position it came from.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#undef interface  // a name of the host's
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "../platform/thread_fp_state.h"
#include "fixtures/sample_scale.h"
#include "fixtures/temp_folder.h"
#include "fixtures/wav_builder.h"
#include "platform/file_call_counts.h"
#include "host/patch.h"
#include "host/plugin_file.h"
#include "host/raw/first_interface_halves.h"
#include "host/sem_instance.h"

namespace {

using host::Patch;
using host::SemInstance;
using namespace fixtures;

enum : int32_t {
  kGate = 0, kRewind = 1, kWaveFile = 2, kFilePosIn = 3, kStartAdj = 4, kEndAdj = 5, kPitch = 6,
  kDirection = 7, kRepeat = 8, kUseFileLoop = 9, kRewindMode = 10, kGateMode = 11,
  kOutL = 12, kOutR = 13, kFilePosOut = 14, kPlayLength = 15,
};

constexpr int32_t kRampOffset = 100;

// Play Length over one pitch sweep (pitchSweep) of a 3000-frame file.
constexpr uint32_t kPitchSweepHash = 2843999923u;


// The player converts under rounding toward zero; so does this.
float towardZero(double exact) {
  float nearest = static_cast<float>(exact);
  if (std::fabs(static_cast<double>(nearest)) > std::fabs(exact))
    nearest = std::nextafter(nearest, 0.0f);
  return nearest;
}
float frame24(int32_t frame) { return towardZero(static_cast<double>(frame + kRampOffset) * k24); }

// Position a sample played, from File Pos (the position after the advance).
double playedPosition(float file_pos, double last_frame, double increment) {
  return file_pos * last_frame - increment;
}

// Position a left output value came from.
double positionOf(float left, float scale = k24) { return left / scale - kRampOffset; }

struct RampLayout {
  int32_t frames = 3000;
  uint16_t bits = 24;
  uint16_t channels = 2;
  uint32_t rate = 44100;
  std::vector<Loop> loops = {};
  int32_t declared_frames = 0;  // 0: as many as held
};

Bytes rampFile(const RampLayout& layout) {
  std::vector<int32_t> samples;
  for (int32_t i = 0; i < layout.frames; ++i) {
    samples.push_back(i + kRampOffset);
    if (layout.channels == 2) samples.push_back(-(i + kRampOffset));
  }
  Format format;
  format.channels = layout.channels;
  format.bits = layout.bits;
  format.sample_rate = layout.rate;
  const Bytes audio = layout.bits == 16 ? pcm16(samples) : pcm24(samples);
  WavBuilder wav;
  wav.format(format);
  if (!layout.loops.empty()) wav.sampler(layout.loops);
  if (layout.declared_frames > 0) {
    const uint32_t declared = static_cast<uint32_t>(layout.declared_frames) * layout.channels *
                              (layout.bits / 8);
    wav.chunkDeclaring("data", declared, audio, false);
  } else {
    wav.data(audio);
  }
  return wav.bytes();
}

// One player in a patch, its outputs recorded. Inputs are set before open().
struct Player {
  explicit Player(int32_t block = 64, float rate = 44100.0f, host::HostAnswers answers = {},
                  const char* plugin = PLUGIN_SAMPLE_PLAYER)
      : patch(rate, block) {
    patch.setFileFolder(folder.path(""));
    patch.logCalls();
    m = static_cast<SemInstance*>(&patch.add(plugin, "", answers));
  }
  void load(const Bytes& file, const std::string& name = "take.wav") {
    folder.write(name, file);
    m->setText(kWaveFile, name);
  }
  void open() {
    for (int32_t pin : {kOutL, kOutR, kFilePosOut, kPlayLength}) patch.record(*m, pin);
    patch.open();
  }
  const std::vector<float>& out(int32_t pin) const { return patch.recording(*m, pin); }
  // Gate held high by a stream, so a play routine runs.
  void gateOn(float level = 1.0f) {
    m->stream(kGate, [level](uint32_t) { return level; });
  }
  // A one-sample rewind pulse at clock 0.
  void rewindAtStart() { m->streamSamples(kRewind, {1.0f, 0.0f}); }

  TempFolder folder;
  Patch patch;
  SemInstance* m;
};

// ---------------------------------------------------------------- identity

TEST(SamplePlayer, DescribesItselfAndItsSixteenPins) {
  Player p;
  EXPECT_EQ(p.m->moduleName(), "QV_Spoolwright");
  EXPECT_EQ(p.m->moduleId(), "vonquel Spoolwright module ");
  EXPECT_EQ(p.m->sdkVersion(), 2230);
  EXPECT_EQ(p.m->dsp()->magic, 0x1674C085u);
  EXPECT_EQ(p.m->gui(), nullptr);
  const auto& pins = p.m->pins();
  ASSERT_EQ(pins.size(), 16u);
  const char* labels[] = {"Gate", "Rewind", "Wave File in", "File Pos", "Start Adj", "End Adj",
                          "Pitch", "Direction", "Repeat", "Use File Loop", "Rewind Mode",
                          "Gate Mode", "Output L", "Output R", "File Pos", "Play Length (ms)"};
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(pins[i].label, labels[i]) << "pin " << i;
  EXPECT_EQ(pins[kDirection].list_text, "Fwd,Rev");
  EXPECT_EQ(pins[kGateMode].list_text, "Off/On,Trigger");
  EXPECT_EQ(pins[kRewindMode].list_text, "Full,File Pos");
  SEPinProperties none{};
  EXPECT_EQ(p.m->dispatch(DISP_GET_PIN_PROPERTIES, 16, 0, &none), 0);
  SEPinProperties file{};
  ASSERT_EQ(p.m->dispatch(DISP_GET_PIN_PROPERTIES, kWaveFile, 0, &file), 1);
  EXPECT_EQ(file.datatype, DT_STRING);
  EXPECT_EQ(file.flags, IO_FILE_PATH);
  EXPECT_STREQ(file.datatype_extra, "wav");
  EXPECT_EQ(file.default_value, nullptr);
  SEPinProperties end{};
  ASSERT_EQ(p.m->dispatch(DISP_GET_PIN_PROPERTIES, kEndAdj, 0, &end), 1);
  EXPECT_STREQ(end.default_value, "10");
}

// The host's record arrives pre-filled; the module writes only the fields its
// pin has, so a pin without a default or a list leaves those fields alone.
TEST(SamplePlayer, PinsWithoutADefaultOrAListLeaveThoseFieldsAsTheHostFilledThem) {
  Player p;
  static const char kUntouched[] = "host's own";
  for (int32_t index = 0; index < 16; ++index) {
    SEPinProperties record{};
    record.default_value = kUntouched;
    record.datatype_extra = kUntouched;
    ASSERT_EQ(p.m->dispatch(DISP_GET_PIN_PROPERTIES, index, 0, &record), 1) << "pin " << index;
    const bool has_default = index != kWaveFile && index < kOutL;
    const bool has_extra = index == kWaveFile || (index >= kDirection && index <= kGateMode);
    if (!has_default) {
      EXPECT_EQ(record.default_value, kUntouched) << "pin " << index;
    }
    if (!has_extra) {
      EXPECT_EQ(record.datatype_extra, kUntouched) << "pin " << index;
    }
  }
}

TEST(SamplePlayer, ExportsAnswerOnlyIndexZeroAndTheDspHalf) {
  auto file = host::PluginFile::open(PLUGIN_SAMPLE_PLAYER);
  ModuleProperties props{};
  props.name = "untouched";
  props.flags = 77;
  EXPECT_EQ(file->getModuleProperties(1, &props), 0);
  EXPECT_EQ(props.sdk_version, 2230);
  EXPECT_STREQ(props.name, "untouched");
  EXPECT_EQ(file->getModuleProperties(0, &props), 1);
  EXPECT_STREQ(props.name, "QV_Spoolwright");
  EXPECT_EQ(props.flags, 77);
  EXPECT_EQ(std::string(props.about).rfind("QV Spoolwright V1.1.2\n", 0), 0u);
  EXPECT_EQ(file->makeModule(0, 2, nullptr, 0), nullptr);
  EXPECT_EQ(file->makeModule(1, 1, nullptr, 0), nullptr);
  EXPECT_EQ(file->makeModule(0, 3, nullptr, 0), nullptr);
}

TEST(SamplePlayer, ProcessReferenceIsFourWords) {
  Player p;
  p.open();
  const auto* record = reinterpret_cast<const int32_t*>(
      static_cast<intptr_t>(p.m->dispatch(DISP_GET_PROCESS_REF)));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record[0], 1);
  EXPECT_EQ(record[1], 16);
}

TEST(SamplePlayer, AsksTheHostToResolveTheFileNameOfPinTwo) {
  Player p;
  p.load(rampFile({}));
  p.open();
  p.patch.run(1);  // the host delivers the inputs' statuses with the first block
  const auto calls = p.m->calls().withOpcode(HOST_RESOLVE_FILENAME);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].index, kWaveFile);
  EXPECT_EQ(calls[0].value, 300);
  EXPECT_EQ(calls[0].text, p.folder.path("take.wav"));
}

// ---------------------------------------------------------------- gate

TEST(SamplePlayerGate, OffOnPlaysWhileNotZeroNegativeIncluded) {
  Player p;
  p.load(rampFile({}));
  std::vector<float> gate(300, 0.0f);
  for (int i = 0; i < 100; ++i) gate[i] = -0.1f;  // -1 V counts as on
  for (int i = 150; i < 200; ++i) gate[i] = 0.5f;
  p.m->streamSamples(kGate, gate);
  p.m->set(kRepeat, 0);
  p.open();
  p.patch.run(300);
  const auto& l = p.out(kOutL);
  const auto& r = p.out(kOutR);
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(l[i], frame24(i)) << "sample " << i;
    ASSERT_EQ(r[i], -frame24(i)) << "sample " << i;
  }
  for (int i = 100; i < 150; ++i) ASSERT_EQ(l[i], 0.0f) << "sample " << i;
  // Play resumes where it stopped.
  for (int i = 150; i < 200; ++i) ASSERT_EQ(l[i], frame24(i - 50)) << "sample " << i;
  for (int i = 200; i < 300; ++i) ASSERT_EQ(l[i], 0.0f) << "sample " << i;
}

TEST(SamplePlayerGate, TriggerPlaysToTheEndAndNeedsARewindToPlayAgain) {
  Player p;
  p.load(rampFile({.frames = 300}));
  std::vector<float> gate(1000, 0.0f);
  gate[0] = 1.0f;    // plays once through
  gate[500] = 1.0f;  // past the end point: nothing
  gate[700] = 1.0f;  // with a rewind on the same sample: again from the start
  std::vector<float> rewind(1000, 0.0f);
  rewind[700] = 1.0f;
  p.m->streamSamples(kGate, gate);
  p.m->streamSamples(kRewind, rewind);
  p.m->set(kGateMode, 1);
  p.m->set(kRepeat, 0);
  p.open();
  p.patch.run(1000);
  const auto& l = p.out(kOutL);
  // The last frame is never played forward: its continuation read comes back empty.
  for (int i = 0; i < 299; ++i) ASSERT_EQ(l[i], frame24(i)) << "sample " << i;
  for (int i = 299; i < 700; ++i) ASSERT_EQ(l[i], 0.0f) << "sample " << i;
  for (int i = 700; i < 998; ++i) ASSERT_EQ(l[i], frame24(i - 700)) << "sample " << i;
}

// ---------------------------------------------------------------- rewind

struct RewindCase {
  const char* name;
  int16_t mode;       // 0 Full, 1 File Pos
  int16_t direction;  // 0 Fwd, 1 Rev
  float start_adj, end_adj, file_pos;
  double expected_first;  // position of the first sample after the rewind at clock 200
  double step;
};

constexpr RewindCase kRewindCases[] = {
    {"full_forward_to_start", 0, 0, 0.25f, 1.0f, 0.0f, 0.25 * 2999, 1.0},
    {"full_reverse_to_end", 0, 1, 0.0f, 0.5f, 0.0f, 0.5 * 2999, -1.0},
    {"file_pos_forward", 1, 0, 0.0f, 1.0f, 0.75f, 0.75 * 2999, 1.0},
    {"file_pos_reverse", 1, 1, 0.0f, 1.0f, 0.75f, 0.75 * 2999, -1.0},
};

class SamplePlayerRewind : public ::testing::TestWithParam<RewindCase> {};

TEST_P(SamplePlayerRewind, MovesThePositionOnTheRisingStep) {
  const RewindCase& c = GetParam();
  Player p;
  p.load(rampFile({}));
  p.gateOn();
  std::vector<float> rewind(400, 0.0f);
  for (int i = 200; i < 260; ++i) rewind[i] = 0.3f;  // only the step away from 0 counts
  p.m->streamSamples(kRewind, rewind);
  p.m->set(kRewindMode, c.mode);
  p.m->set(kDirection, c.direction);
  p.m->set(kStartAdj, c.start_adj);
  p.m->set(kEndAdj, c.end_adj);
  p.m->set(kFilePosIn, c.file_pos);
  p.m->set(kRepeat, 0);
  p.open();
  p.patch.run(400);
  const auto& l = p.out(kOutL);
  for (int i = 200; i < 400; ++i) {
    const double expected = c.expected_first + c.step * (i - 200);
    ASSERT_NEAR(positionOf(l[i]), expected, 2e-3) << c.name << " sample " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, SamplePlayerRewind, ::testing::ValuesIn(kRewindCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SamplePlayerRewind, ReverseFromTheEndPointRunsDownToTheStartPoint) {
  Player p;
  p.load(rampFile({}));
  p.gateOn();
  p.rewindAtStart();
  p.m->set(kDirection, 1);
  p.m->set(kStartAdj, 0.5f);
  p.m->set(kRepeat, 0);
  p.open();
  p.patch.run(1600);
  const auto& l = p.out(kOutL);
  // From the last frame (2999) down to the start point 1499.5: 1500 samples.
  for (int i = 0; i < 1500; ++i) ASSERT_EQ(l[i], frame24(2999 - i)) << "sample " << i;
  for (int i = 1500; i < 1600; ++i) ASSERT_EQ(l[i], 0.0f) << "sample " << i;
}

// ---------------------------------------------------------------- direction

TEST(SamplePlayerDirection, SwitchWhilePlayingTurnsRoundAtTheCurrentPosition) {
  Player p;
  p.load(rampFile({}));
  p.gateOn();
  p.m->set(kRepeat, 0);
  p.open();
  p.patch.run(100);
  p.m->set(kDirection, 1, 100);
  p.patch.run(100);
  const auto& l = p.out(kOutL);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(l[i], frame24(i)) << "sample " << i;
  for (int i = 100; i < 200; ++i) ASSERT_EQ(l[i], frame24(200 - i)) << "sample " << i;
}

// Reverse from 500.5 fills the window from frame 0; turning forward again
// must keep interpolating real neighbours across the window's top.
TEST(SamplePlayerDirection, ForwardAgainAfterAReverseWindowNearTheStartIsSeamless) {
  Player p;
  p.load(rampFile({.frames = 1002}));  // last frame 1001: File Pos 0.5 is 500.5
  p.gateOn();
  p.m->set(kDirection, 1);
  p.m->set(kFilePosIn, 0.5f);  // the change costs sample 0 and moves the position
  p.m->set(kRepeat, 0);
  p.open();
  p.patch.run(11);
  p.m->set(kDirection, 0, 11);
  p.patch.run(100);
  const auto& l = p.out(kOutL);
  EXPECT_EQ(l[0], 0.0f);
  for (int i = 1; i < 11; ++i) ASSERT_NEAR(positionOf(l[i]), 501.5 - i, 1e-3) << "sample " << i;
  for (int i = 11; i < 111; ++i)
    ASSERT_NEAR(positionOf(l[i]), 490.5 + (i - 11), 1e-3) << "sample " << i;
}

// ---------------------------------------------------------------- pitch

struct PitchCase {
  float volts;
  double increment;
  double tolerance;
};

constexpr PitchCase kPitchCases[] = {
    {5.0f, 1.0, 0.0},       {6.0f, 2.0002, 5e-5},        {4.0f, 0.50004, 5e-6},
    {0.0f, 1.0 / 32, 0.0},  {7.5f, 5.656854, 1e-5},      {-10.0f, 1.0 / 32768, 0.0},
    {10.0f, 1.0, 0.0},      // beyond the table: the 5 V increment stays
    {-10.05f, 1.0, 0.0},    // below it, likewise
};

class SamplePlayerPitch : public ::testing::TestWithParam<PitchCase> {};

// The increment read back from Play Length = span x 100 / (increment x rate).
double incrementFrom(float play_length, double span) {
  return span * 100.0 / (play_length * 44100.0);
}

TEST_P(SamplePlayerPitch, OneVoltPerOctaveAroundFiveVolts) {
  const PitchCase& c = GetParam();
  Player p;
  p.load(rampFile({}));
  p.gateOn();
  // 5 V for four samples, then the case's pitch.
  p.m->streamSamples(kPitch, {0.5f, 0.5f, 0.5f, 0.5f, c.volts / 10.0f});
  p.m->set(kRepeat, 0);
  p.open();
  p.patch.run(8);
  const double inc = incrementFrom(p.out(kPlayLength)[7], 2999);
  EXPECT_NEAR(inc, c.increment, c.tolerance + inc * 1e-6) << c.volts << " V";
  if (c.tolerance == 0.0) {
    EXPECT_NEAR(positionOf(p.out(kOutL)[7]), 4 + 3 * c.increment, 1e-3) << c.volts << " V";
  }
}

INSTANTIATE_TEST_SUITE_P(Volts, SamplePlayerPitch, ::testing::ValuesIn(kPitchCases));

TEST(SamplePlayerPitch, AtOrAboveTenVoltsKeepsThePreviousIncrement) {
  Player p;
  p.load(rampFile({}));
  p.gateOn();
  std::vector<float> pitch(200, 0.6f);
  for (int i = 100; i < 150; ++i) pitch[i] = 1.0f;
  for (int i = 150; i < 200; ++i) pitch[i] = 3.0f;
  p.m->streamSamples(kPitch, pitch);
  p.m->set(kRepeat, 0);
  p.open();
  p.patch.run(200);
  const auto& pl = p.out(kPlayLength);
  EXPECT_NEAR(incrementFrom(pl[99], 2999), 2.0002, 1e-4);
  EXPECT_EQ(pl[120], pl[99]);
  EXPECT_EQ(pl[199], pl[99]);
  const auto& l = p.out(kOutL);
  EXPECT_NEAR(positionOf(l[199]) - positionOf(l[99]), 100 * 2.0002, 0.02);
}

TEST(SamplePlayerPitch, AFileAtHalfTheHostRatePlaysAtItsRecordedSpeed) {
  Player p;
  p.load(rampFile({.rate = 22050}));
  p.gateOn();
  p.m->set(kRepeat, 0);
  p.open();
  p.patch.run(64);
  const auto& l = p.out(kOutL);
  for (int i = 0; i < 64; ++i) ASSERT_NEAR(positionOf(l[i]), i * 0.5, 1e-3) << "sample " << i;
}

// ---------------------------------------------------------------- points and repeat

TEST(SamplePlayerPoints, PlaysFromTheStartPointToTheEndPointAndStops) {
  Player p;
  p.load(rampFile({}));
  p.gateOn();
  p.rewindAtStart();
  p.m->set(kStartAdj, 0.1f);
  p.m->set(kEndAdj, 0.2f);
  p.m->set(kRepeat, 0);
  p.open();
  p.patch.run(400);
  const auto& l = p.out(kOutL);
  const double start = static_cast<float>(0.1f * 2999.0), end = static_cast<float>(0.2f * 2999.0);
  int played = 0;
  for (int i = 0; i < 400; ++i) {
    if (start + i <= end) {
      ASSERT_NEAR(positionOf(l[i]), start + i, 1e-3) << "sample " << i;
      ++played;
    } else {
      ASSERT_EQ(l[i], 0.0f) << "sample " << i;
    }
  }
  EXPECT_EQ(played, 300);
}

TEST(SamplePlayerRepeat, LoopsBetweenTheStartAndEndPoints) {
  Player p;
  p.load(rampFile({}));
  p.gateOn();
  p.rewindAtStart();
  p.m->set(kStartAdj, 0.5f);
  p.m->set(kEndAdj, 0.6f);
  p.open();
  p.patch.run(1000);
  const auto& fp = p.out(kFilePosOut);
  const double start = static_cast<float>(0.5f * 2999.0), end = static_cast<float>(0.6f * 2999.0);
  double position = start;
  for (int i = 0; i < 1000; ++i) {
    if (position >= end) position = start;  // the end frame itself is never played
    ASSERT_NEAR(playedPosition(fp[i], 2999, 1.0), position, 1e-3) << "sample " << i;
    position += 1.0;
  }
}

TEST(SamplePlayerRepeat, FilePosRewindModeWrapsToTheFilePosPointBothWays) {
  for (int16_t direction : {0, 1}) {
    Player p;
    p.load(rampFile({}));
    p.gateOn();
    p.m->set(kRewindMode, 1);
    p.m->set(kFilePosIn, 0.5f);
    p.m->set(kStartAdj, 0.45f);
    p.m->set(kEndAdj, 0.55f);
    p.m->set(kDirection, direction);
    p.open();
    p.patch.run(1000);
    const auto& l = p.out(kOutL);
    const auto& fp = p.out(kFilePosOut);
    const double target = 0.5f * 2999.0;
    // The File Pos change at the first sample costs that sample.
    EXPECT_EQ(l[0], 0.0f);
    double position = target;
    const double step = direction == 0 ? 1.0 : -1.0;
    const double start = static_cast<float>(0.45f * 2999.0);
    const double end = static_cast<float>(0.55f * 2999.0);
    for (int i = 1; i < 1000; ++i) {
      if ((direction == 0 && position >= end) || (direction == 1 && position <= start))
        position = target;
      ASSERT_NEAR(playedPosition(fp[i], 2999, step), position, 1e-3)
          << "direction " << direction << " sample " << i;
      position += step;
    }
  }
}

TEST(SamplePlayerRepeat, UsesTheFileLoopPointsAndTheirDeclickGain) {
  Player p;
  p.load(rampFile({.frames = 8000, .loops = {{0, 0, 5000, 6000}}}));
  p.gateOn();
  p.m->set(kUseFileLoop, 1);
  p.open();
  p.patch.run(7100);
  const auto& l = p.out(kOutL);
  struct Check { int sample; int frame; float gain; };
  const Check checks[] = {
      {0, 0, 0.75f},      {250, 250, 0.8125f}, {999, 999, 0.99975f}, {1000, 1000, 1.0f},
      {2500, 2500, 1.0f}, {4750, 4750, 0.8125f}, {5750, 5750, 0.8125f}, {5999, 5999, 0.75025f},
      // the loop end is not played: 6000 wraps to the loop start, 1000 from the loop end
      {6000, 5000, 1.0f}, {6001, 5001, 0.99975f}, {6999, 5999, 0.75025f}, {7000, 5000, 1.0f},
  };
  for (const Check& c : checks)
    EXPECT_NEAR(l[c.sample], frame24(c.frame) * c.gain, frame24(c.frame) * 2e-6)
        << "sample " << c.sample << " frame " << c.frame << " gain " << c.gain;
}

TEST(SamplePlayerRepeat, ReverseWrapLandsOnTheLoopEndAtThreeQuartersGain) {
  Player p;
  p.load(rampFile({.frames = 8000, .loops = {{0, 0, 5000, 6000}}}));
  p.gateOn();
  p.rewindAtStart();
  p.m->set(kUseFileLoop, 1);
  p.m->set(kDirection, 1);
  p.open();
  p.patch.run(3300);
  const auto& l = p.out(kOutL);
  // 7999 - 2999 = 5000 <= loop start: that sample plays the loop end.
  EXPECT_FLOAT_EQ(l[2998], frame24(5001) * 0.99975f);
  EXPECT_FLOAT_EQ(l[2999], frame24(6000) * 0.75f);
  EXPECT_FLOAT_EQ(l[3249], frame24(5750) * 0.8125f);
}

TEST(SamplePlayerRepeat, AFileLoopEndOfZeroRunsToTheLastFrame) {
  Player p;
  p.load(rampFile({.frames = 1500, .loops = {{0, 0, 100, 0}}}));
  p.gateOn();
  p.m->set(kUseFileLoop, 1);
  p.open();
  p.patch.run(1600);
  const auto& l = p.out(kOutL);
  EXPECT_FLOAT_EQ(l[1498], frame24(1498) * 0.75025f);  // one frame from the loop end
  EXPECT_FLOAT_EQ(l[1499], frame24(100) * 0.775f);    // wrapped to the file's loop start
}

// ---------------------------------------------------------------- outputs

TEST(SamplePlayerOutputs, PlayLengthAndFilePosOfASecondLongFile) {
  Player p;
  p.load(rampFile({.frames = 44100}));
  std::vector<float> gate(200, 0.0f);
  for (int i = 100; i < 200; ++i) gate[i] = 1.0f;
  p.m->streamSamples(kGate, gate);
  p.m->set(kRepeat, 0);
  p.open();
  p.patch.run(200);
  const auto& pl = p.out(kPlayLength);
  const auto& fp = p.out(kFilePosOut);
  // No time per frame before the first played sample.
  EXPECT_EQ(pl[99], 0.0f);
  EXPECT_NEAR(pl[100], 44099.0 * 100 / 44100, 1e-3);
  EXPECT_NEAR(pl[100], 99.998, 1e-3);
  EXPECT_EQ(fp[99], 0.0f);
  EXPECT_NEAR(fp[100], 1.0 / 44099, 1e-9);
  EXPECT_NEAR(fp[199], 100.0 / 44099, 1e-8);
}

TEST(SamplePlayerOutputs, ASecondFileOfAnotherRateRescalesPlayLengthBeforeItPlays) {
  Player p;
  p.load(rampFile({.frames = 44100}), "first.wav");
  p.folder.write("second.wav", rampFile({.frames = 22051, .rate = 22050}));
  p.gateOn();
  p.m->set(kRepeat, 0);
  p.open();
  p.patch.run(64);
  EXPECT_NEAR(p.out(kPlayLength)[63], 44099.0 * 100 / 44100, 1e-3);
  p.m->set(kGate, 0.0, 64);
  p.m->setText(kWaveFile, "second.wav", 64);
  p.patch.run(64);
  // 22050 frames span one second: 1000 ms, 100 on the volt scale.
  EXPECT_NEAR(p.out(kPlayLength)[127], 100.0, 1e-3);
}

// ---------------------------------------------------------------- idle and sleep

TEST(SamplePlayerIdle, AnnouncesItsFourOutputsThenSleepsAfterBlockSizePlusAThousand) {
  Player p(64);
  p.open();  // every input static, no file
  p.patch.run(1024);
  EXPECT_EQ(p.m->calls().count(HOST_SLEEP), 0u);
  p.patch.run(64);  // 1088 silent samples > 64 + 1000
  ASSERT_EQ(p.m->calls().count(HOST_SLEEP), 1u);
  std::vector<host::CallRecord> calls;
  for (const auto& c : p.m->calls().all())
    if (c.opcode != HOST_SAMPLE_CLOCK) calls.push_back(c);
  size_t sleep = 0;
  while (calls[sleep].opcode != HOST_SLEEP) ++sleep;
  ASSERT_GE(sleep, 4u);
  for (int k = 0; k < 4; ++k) {
    const auto& status = calls[sleep - 4 + k];
    EXPECT_EQ(status.opcode, HOST_PIN_STATUS);
    EXPECT_EQ(status.index, kOutL + k);
    EXPECT_EQ(status.value, PS_CHANGED_ONCE);
    EXPECT_EQ(status.ptr, 1024u);
  }
  EXPECT_TRUE(p.m->sleeping());
  for (float v : p.out(kOutL)) ASSERT_EQ(v, 0.0f);
}

TEST(SamplePlayerIdle, APlayRoutineTurnsToIdleWatchAfterABlockOfSilence) {
  Player p(64);
  p.load(rampFile({}));
  p.m->stream(kGate, [](uint32_t) { return 0.0f; });
  p.open();
  p.patch.run(1);
  p.m->calls().clear();
  p.patch.run(63);  // 64 silent samples
  EXPECT_EQ(p.m->calls().count(HOST_PROCESS_FUNCTION_CHANGED), 0u);
  p.patch.run(1);
  EXPECT_EQ(p.m->calls().count(HOST_PROCESS_FUNCTION_CHANGED), 1u);
  // The gate streams: it may rise at any sample, and no event would wake a
  // sleeping player for it.
  p.patch.run(4000);
  EXPECT_EQ(p.m->calls().count(HOST_SLEEP), 0u);
  EXPECT_FALSE(p.m->sleeping());
}

// An LFO square wave on Gate: every high half plays, however long the pauses.
TEST(SamplePlayerIdle, AStreamingGatePlaysAgainAfterEveryPause) {
  constexpr uint32_t kPeriod = 8000;
  Player p(64);
  p.load(rampFile({}));
  p.m->stream(kGate, [](uint32_t clock) { return clock % kPeriod < kPeriod / 2 ? 1.0f : 0.0f; });
  p.open();
  p.patch.run(3 * kPeriod);
  const auto& left = p.out(kOutL);
  for (uint32_t pulse = 0; pulse < 3; ++pulse) {
    const auto from = left.begin() + pulse * kPeriod;
    EXPECT_GT(std::count_if(from, from + kPeriod / 2, [](float v) { return v != 0.0f; }), 1000)
        << "pulse " << pulse;
    EXPECT_TRUE(std::all_of(from + kPeriod / 2, from + kPeriod, [](float v) { return v == 0.0f; }))
        << "pause " << pulse;
  }
  EXPECT_EQ(p.m->calls().count(HOST_SLEEP), 0u);
}

// Silent, with an input streaming that moves File Pos or Play Length: the
// player keeps writing them, since the host would replay a stale buffer.
struct MovingOutputCase {
  const char* name;
  int32_t input;
  int32_t output;  // the output the input moves
};
const MovingOutputCase kMovingOutputCases[] = {
    {"FilePos", kFilePosIn, kFilePosOut},
    {"StartAdj", kStartAdj, kPlayLength},
    {"EndAdj", kEndAdj, kPlayLength},
};
class SamplePlayerMovingOutputs : public ::testing::TestWithParam<MovingOutputCase> {};

TEST_P(SamplePlayerMovingOutputs, StayAwakeWhileAStreamingInputMovesThem) {
  constexpr uint32_t kLength = 6000;
  const MovingOutputCase& c = GetParam();
  Player p(64);
  p.load(rampFile({}));
  p.m->set(kGate, 1.0);
  p.m->stream(c.input, [](uint32_t clock) {
    return 0.1f + 0.5f * static_cast<float>(clock % 2000) / 2000.0f;
  });
  p.open();
  // A few samples played set the time per frame Play Length reads; then
  // the gate is off and every sample silent.
  p.m->set(kGate, 0.0, 100);
  p.patch.run(kLength);
  EXPECT_EQ(p.m->calls().count(HOST_SLEEP), 0u);
  EXPECT_FALSE(p.m->sleeping());
  const auto& moved = p.out(c.output);
  ASSERT_EQ(moved.size(), kLength);
  // The last stretch of the recording still follows the input.
  EXPECT_GT(std::set<float>(moved.end() - 1200, moved.end()).size(), 100u);
}
INSTANTIATE_TEST_SUITE_P(Inputs, SamplePlayerMovingOutputs, ::testing::ValuesIn(kMovingOutputCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Played to the end point and stopped, the gate held on: a pulse of a
// streaming Rewind, long after, plays the file again.
TEST(SamplePlayerIdle, AStreamingRewindRestartsPlayAfterALongSilence) {
  Player p(64);
  p.load(rampFile({}));
  p.m->set(kGate, 1.0);
  p.m->set(kRepeat, 0);
  p.m->stream(kRewind, [](uint32_t clock) { return clock == 6000 ? 1.0f : 0.0f; });
  p.open();
  p.patch.run(8000);
  const auto& left = p.out(kOutL);
  EXPECT_GT(std::count_if(left.begin(), left.begin() + 3000, [](float v) { return v != 0.0f; }), 2900);
  EXPECT_TRUE(std::all_of(left.begin() + 3100, left.begin() + 6000, [](float v) { return v == 0.0f; }));
  EXPECT_GT(std::count_if(left.begin() + 6000, left.end(), [](float v) { return v != 0.0f; }), 1900);
}

// Every input static, the gate on, the position before the file's first
// frame: the silent samples move File Pos until play reaches the file.
TEST(SamplePlayerIdle, APositionMovingTowardsTheFileIsNoSilenceToSleepIn) {
  Player p(64);
  p.load(rampFile({}));
  p.m->set(kGate, 1.0);
  p.m->set(kFilePosIn, -0.5);  // position -1499.5: 1500 silent samples before the file
  p.open();
  p.patch.run(4000);
  const auto& left = p.out(kOutL);
  const auto& file_pos = p.out(kFilePosOut);
  EXPECT_NE(file_pos[1000], file_pos[1400]);
  EXPECT_GT(std::count_if(left.begin() + 1500, left.end(), [](float v) { return v != 0.0f; }), 2000);
  EXPECT_EQ(p.m->calls().count(HOST_SLEEP), 0u);
}

TEST(SamplePlayerIdle, StreamingInputsChooseTheRoutineByRepeatAndAnnounceStreamingOutputs) {
  Player p(64);
  p.gateOn();
  p.m->set(kRepeat, 0);
  p.open();
  p.patch.run(1);
  const auto statuses = p.m->calls().withOpcode(HOST_PIN_STATUS);
  ASSERT_GE(statuses.size(), 4u);
  for (size_t k = statuses.size() - 4; k < statuses.size(); ++k)
    EXPECT_EQ(statuses[k].value, PS_STREAMING);
  EXPECT_EQ(p.m->lastStatus(kOutL), PS_STREAMING);
}

// ---------------------------------------------------------------- sample window

TEST(SamplePlayerWindow, ForwardAcrossWindowSeamsIsExact) {
  Player p;
  p.load(rampFile({}));
  p.gateOn();
  p.m->set(kRepeat, 0);
  p.open();
  p.patch.run(2999);
  const auto& l = p.out(kOutL);
  for (int i = 0; i < 2999; ++i) ASSERT_EQ(l[i], frame24(i)) << "sample " << i;
}

TEST(SamplePlayerWindow, ForwardAtFractionalStepsAcrossSeamsKeepsAnEvenStride) {
  Player p;
  p.load(rampFile({}));
  p.gateOn();
  p.m->set(kPitch, 0.53f);  // about 1.23 frames per sample
  p.m->set(kRepeat, 0);
  p.open();
  p.patch.run(2400);
  const auto& l = p.out(kOutL);
  const double stride = positionOf(l[1]) - positionOf(l[0]);
  EXPECT_GT(stride, 1.2);
  for (int i = 1; i < 2400 && positionOf(l[i]) < 2998; ++i)
    ASSERT_NEAR(positionOf(l[i]) - positionOf(l[i - 1]), stride, 2e-3) << "sample " << i;
}

TEST(SamplePlayerWindow, ReverseFromTheLastFrameIsExactAcrossSeams) {
  Player p;
  p.load(rampFile({}));
  p.gateOn();
  p.rewindAtStart();
  p.m->set(kDirection, 1);
  p.m->set(kRepeat, 0);
  p.open();
  p.patch.run(3000);
  const auto& l = p.out(kOutL);
  const auto& r = p.out(kOutR);
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(l[i], frame24(2999 - i)) << "sample " << i;
    ASSERT_EQ(r[i], -frame24(2999 - i)) << "sample " << i;
  }
}

struct ReverseCase {
  int32_t frames;
  float end_adj;       // end point = end_adj x (frames - 1)
  double first;        // the reverse start position
};

constexpr ReverseCase kReverseCases[] = {
    {1002, 0.5f, 500.5},    // the window fills from frame 0
    {5, 0.0625f, 0.25},     // between frames 0 and 1
    {3000, 1.0f, 2999.0},   // the last frame
};

class SamplePlayerReverse : public ::testing::TestWithParam<ReverseCase> {};

TEST_P(SamplePlayerReverse, InterpolatesBetweenTheNeighboursOfTheStartPosition) {
  const ReverseCase& c = GetParam();
  Player p;
  p.load(rampFile({.frames = c.frames}));
  p.gateOn();
  p.rewindAtStart();
  p.m->set(kDirection, 1);
  p.m->set(kEndAdj, c.end_adj);
  p.m->set(kRepeat, 0);
  p.open();
  p.patch.run(4);
  const auto& l = p.out(kOutL);
  EXPECT_NEAR(positionOf(l[0]), c.first, 1e-4) << "from " << c.first;
  if (c.first >= 3) {
    EXPECT_NEAR(positionOf(l[3]), c.first - 3, 1e-4) << "from " << c.first;
  }
}

INSTANTIATE_TEST_SUITE_P(Positions, SamplePlayerReverse, ::testing::ValuesIn(kReverseCases));

// A negative file loop start lets reverse play reach positions below frame 0.
TEST(SamplePlayerWindow, BelowTheFirstFrameIsSilent) {
  Player p;
  p.load(rampFile({.frames = 5, .loops = {{0, 0, -10, 4}}}));
  p.gateOn();
  p.rewindAtStart();
  p.m->set(kDirection, 1);
  p.m->set(kEndAdj, 0.1875f);  // 0.75
  p.m->set(kUseFileLoop, 1);
  p.open();
  p.patch.run(4);
  const auto& l = p.out(kOutL);
  // Below frame 1000 the de-click gain is 0.75 + 0.00025 x position.
  EXPECT_NEAR(l[0], (frame24(0) * 0.25 + frame24(1) * 0.75) * (0.75 + 0.00025 * 0.75), 1e-8);
  EXPECT_EQ(l[1], 0.0f);  // -0.25
  EXPECT_EQ(l[2], 0.0f);
}

// ---------------------------------------------------------------- damaged and missing files

TEST(SamplePlayerFile, ADataChunkDeclaringMoreThanTheFileHoldsPlaysToTheRealEnd) {
  Player p;
  p.load(rampFile({.frames = 1500, .declared_frames = 3000}));
  p.gateOn();
  p.m->set(kRepeat, 0);
  p.open();
  p.patch.run(1600);
  const auto& l = p.out(kOutL);
  const auto& fp = p.out(kFilePosOut);
  for (int i = 0; i < 1499; ++i) ASSERT_EQ(l[i], frame24(i)) << "sample " << i;
  for (int i = 1499; i < 1600; ++i) ASSERT_EQ(l[i], 0.0f) << "sample " << i;
  // The file now ends at frame 1499: the position scale follows it.
  EXPECT_NEAR(fp[1499], 1500.0 / 1498, 1e-6);
}

// Forward play first leaves frames in the window: none of them may sound
// while the reverse refills find no frames where the file declares some.
TEST(SamplePlayerFile, ReverseIntoADeclaredButMissingStretchIsSilentUntilTheRealEnd) {
  Player p;
  p.load(rampFile({.frames = 1500, .declared_frames = 3000}));
  p.gateOn();
  std::vector<float> rewind(200, 0.0f);
  rewind[100] = 1.0f;
  p.m->streamSamples(kRewind, rewind);
  p.m->set(kRepeat, 0);
  p.open();
  p.patch.run(100);
  p.m->set(kDirection, 1, 100);  // and the rewind at 100 goes to the end point, 2999
  p.patch.run(3000);
  const auto& l = p.out(kOutL);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(l[i], frame24(i)) << "sample " << i;
  for (int i = 100; i < 1600; ++i) ASSERT_EQ(l[i], 0.0f) << "sample " << i;
  for (int i = 1600; i < 3100; ++i) ASSERT_EQ(l[i], frame24(3099 - i)) << "sample " << i;
}

// A fresh read that finds only frame h: the position between h and h + 1
// holds that frame instead of mixing in a stale entry.
TEST(SamplePlayerFile, WithinTheLastFrameHeldTheFrameHolds) {
  Player p;
  p.load(rampFile({.frames = 1500, .declared_frames = 3000}));
  p.gateOn();
  p.m->set(kRepeat, 0);
  p.open();
  p.patch.run(100);
  p.m->set(kFilePosIn, 0.5, 100);  // 0.5 x 2999 = 1499.5
  p.patch.run(10);
  const auto& l = p.out(kOutL);
  EXPECT_EQ(l[100], 0.0f);  // the File Pos change
  EXPECT_EQ(l[101], frame24(1499));
  for (int i = 102; i < 110; ++i) EXPECT_EQ(l[i], 0.0f) << "sample " << i;
}

// A read failure with one frame or none left keeps File Pos a number.
class SamplePlayerShortened : public ::testing::TestWithParam<int32_t> {};

TEST_P(SamplePlayerShortened, FilePosStaysFinite) {
  const int32_t held = GetParam();
  Player p;
  p.load(rampFile({.frames = held, .declared_frames = 10}));
  p.gateOn();
  p.m->set(kRepeat, 0);
  p.open();
  p.patch.run(20);
  for (float v : p.out(kFilePosOut)) {
    ASSERT_TRUE(std::isfinite(v)) << held << " frames held";
    ASSERT_GE(v, 0.0f) << held << " frames held";
  }
  for (float v : p.out(kPlayLength)) ASSERT_TRUE(std::isfinite(v)) << held << " frames held";
}

INSTANTIATE_TEST_SUITE_P(FramesHeld, SamplePlayerShortened, ::testing::Values(0, 1, 2));

struct SilentCase {
  const char* name;
  const char* file_text;
  Bytes bytes;
};

TEST(SamplePlayerFile, NoFileOrAFailedLoadIsSilent) {
  const SilentCase cases[] = {
      {"no file", "", {}},
      {"missing", "missing.wav", {}},
      {"not a wave", "text.wav", {'h', 'e', 'l', 'l', 'o'}},
      {"8-bit", "eight.wav", WavBuilder().format([] { Format f; f.bits = 8; return f; }())
                                 .data(Bytes(100, 0x80)).bytes()},
  };
  for (const SilentCase& c : cases) {
    Player p;
    if (!c.bytes.empty()) p.folder.write(c.file_text, c.bytes);
    p.m->setText(kWaveFile, c.file_text);
    p.gateOn();
    p.rewindAtStart();
    p.open();
    p.patch.run(200);
    for (int pin : {kOutL, kOutR, kFilePosOut, kPlayLength})
      for (float v : p.out(pin)) ASSERT_EQ(v, 0.0f) << c.name << " pin " << pin;
  }
}

TEST(SamplePlayerFile, ALoadAfterPlayStartsTheNewFileStoppedAtItsFirstFrame) {
  Player p;
  p.load(rampFile({}), "first.wav");
  p.folder.write("second.wav", rampFile({.frames = 500, .bits = 16, .channels = 1}));
  p.gateOn();
  p.m->set(kRepeat, 0);
  p.open();
  p.patch.run(600);
  p.m->setText(kWaveFile, "second.wav", 600);
  p.patch.run(100);
  const auto& l = p.out(kOutL);
  const auto& r = p.out(kOutR);
  // Off/On gate still high: play resumes from frame 0 of the new file.
  for (int i = 600; i < 700; ++i) {
    const float expected = towardZero(static_cast<double>(i - 600 + kRampOffset) * k16);
    ASSERT_EQ(l[i], expected) << "sample " << i;
    ASSERT_EQ(r[i], expected) << "sample " << i;
  }
}

// Positions and pitches that no conversion to an integer may choke on (the
// sanitizer build traps float-to-integer overflow).
struct WildInput {
  const char* name;
  int32_t pin;
  float value;
  bool silent;  // with Repeat Off: position inputs leave the file, pitches keep the increment
};

const WildInput kWildInputs[] = {
    {"file_pos_nan", kFilePosIn, NAN, true},
    {"file_pos_inf", kFilePosIn, INFINITY, true},
    {"file_pos_huge", kFilePosIn, 1e30f, true},
    {"file_pos_minus_huge", kFilePosIn, -1e30f, true},
    {"start_nan", kStartAdj, NAN, true},
    {"end_huge", kEndAdj, 1e30f, false},
    {"pitch_nan", kPitch, NAN, false},
    {"pitch_huge", kPitch, 1e30f, false},
    {"pitch_minus_huge", kPitch, -1e30f, false},
    {"pitch_inf", kPitch, INFINITY, false},
};

class SamplePlayerWildInputs : public ::testing::TestWithParam<WildInput> {};

TEST_P(SamplePlayerWildInputs, GiveSilenceOrKeepPlayingNeverUndefined) {
  const WildInput& c = GetParam();
  for (int16_t repeat : {0, 1}) {
    Player p;
    p.load(rampFile({}));
    p.gateOn();
    p.m->set(kRepeat, repeat);
    p.open();
    p.patch.run(100);
    p.m->set(c.pin, c.value, 100);
    p.patch.run(2000);  // through refills, wraps and the idle watch
    if (repeat) continue;
    const auto& l = p.out(kOutL);
    for (int i = 101; i < 200; ++i) {
      if (c.silent)
        ASSERT_EQ(l[i], 0.0f) << c.name << " sample " << i;
      else
        ASSERT_EQ(l[i], frame24(i)) << c.name << " sample " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Values, SamplePlayerWildInputs, ::testing::ValuesIn(kWildInputs),
                         [](const auto& info) { return std::string(info.param.name); });



// A path of exactly `length` characters naming take.wav in the folder, padded
// with "./" (and one "/" for an odd count).
std::string paddedPath(const TempFolder& folder, size_t length) {
  std::string path = folder.path("");
  if (!path.empty() && path.back() != '/') path += '/';
  const std::string name = "take.wav";
  if ((length - path.size() - name.size()) % 2) path += '/';
  while (path.size() + name.size() < length) path += "./";
  return path + name;
}

TEST(SamplePlayerFile, AFileNameFillingTheWholeBufferWithoutATerminatorOpensNothing) {
#if defined(_WIN32)
  GTEST_SKIP() << "paths of 299 characters exceed the Windows limit";
#endif
  TempFolder folder;
  folder.write("take.wav", rampFile({}));
  const std::string path = paddedPath(folder, 299);
  ASSERT_EQ(path.size(), 299u);

  // A host of its own that fills all 300 characters of the file-name buffer
  // without a terminator: the first 299 characters name a file that
  // exists, but the name goes on. Its
  // clock stays 0 throughout: one block only.
  constexpr int32_t kBlock = 64;
  const std::string reply = path + "Z";  // exactly 300 characters
  host::raw::Host h(16, kBlock);
  h.answers.answer(HOST_RESOLVE_FILENAME, [&reply](host::CallRecord& call) -> intptr_t {
    std::memcpy(reinterpret_cast<void*>(call.ptr), reply.data(),
                std::min<size_t>(reply.size(), static_cast<size_t>(call.value)));
    return 0;
  });
  auto file = host::PluginFile::open(PLUGIN_SAMPLE_PLAYER);
  host::raw::DspHalf player(*file, &h);
  ASSERT_NE(player.record(), nullptr);
  for (int32_t pin = 0; pin < 16; ++pin) {
    SEPinProperties props{};
    ASSERT_EQ(player.dispatch(DISP_GET_PIN_PROPERTIES, pin, 0, &props), 1);
    if (pin == kRepeat) *static_cast<int16_t*>(props.variable_ptr) = 0;
    if (props.datatype != DT_FSAMPLE) continue;
    float* buffer = h.buffer(pin).data();
    std::memcpy(props.variable_ptr, &buffer, sizeof buffer);
  }
  for (float& v : h.buffer(kGate)) v = 1.0f;
  for (float& v : h.buffer(kEndAdj)) v = 1.0f;
  for (float& v : h.buffer(kPitch)) v = 0.5f;
  for (float& v : h.buffer(kOutL)) v = 1.0f;
  player.dispatch(DISP_SET_BLOCK_SIZE, 0, kBlock);
  player.dispatch(DISP_OPEN);
  for (int32_t pin = 0; pin <= kGateMode; ++pin)
    player.event(SeEvent{0, EV_PIN_CHANGE, pin == kGate ? PS_STREAMING : PS_CHANGED_ONCE, 0, pin, nullptr});
  player.process(0, kBlock);
  for (int i = 0; i < kBlock; ++i)
    ASSERT_EQ(h.buffer(kOutL)[i], 0.0f) << "sample " << i;
  player.close();
}

// The stand-in host cuts a resolved name to the capacity it is given, as a
// host may: a name longer than 299 characters must not open the file its
// first 299 name.
struct LongNameCase {
  size_t length;  // of the resolved path
  bool plays;
};

class SamplePlayerLongName : public ::testing::TestWithParam<LongNameCase> {};

TEST_P(SamplePlayerLongName, OpensOnlyANameThatFits) {
  const LongNameCase& c = GetParam();
#if defined(_WIN32)
  GTEST_SKIP() << "paths of 299 characters exceed the Windows limit";
#endif
  Player p;
  p.folder.write("take.wav", rampFile({}));
  std::string path = paddedPath(p.folder, 299);
  ASSERT_EQ(path.size(), 299u);
  path.resize(c.length, 'Z');  // a file take.wavZZ... does not exist
  p.m->setText(kWaveFile, path);
  p.gateOn();
  p.m->set(kRepeat, 0);
  p.open();
  p.patch.run(64);
  const auto& l = p.out(kOutL);
  for (int i = 0; i < 64; ++i)
    ASSERT_EQ(l[i], c.plays ? frame24(i) : 0.0f) << c.length << " characters, sample " << i;
}

INSTANTIATE_TEST_SUITE_P(Lengths, SamplePlayerLongName,
                         ::testing::Values(LongNameCase{299, true}, LongNameCase{300, false},
                                           LongNameCase{301, false}, LongNameCase{420, false}),
                         [](const auto& info) { return std::to_string(info.param.length); });

// A FIFO (Linux) or a named pipe (Windows) named as the file: its open or
// its first read would wait for a writer that never comes. The render must
// end, silent, with no writer ever opened. The test waits for the render
// itself: a player that waits on the pipe holds it there, and the suite's
// time limit fails it.
TEST(SamplePlayerFile, APipeNamedAsTheFileIsRefusedWithoutWaiting) {
  Player p;
#if defined(_WIN32)
  const std::string name =
      "\\\\.\\pipe\\spoolwright_test_" + std::to_string(GetCurrentProcessId());
  HANDLE pipe = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                 4096, 4096, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  p.patch.setFileFolder("");  // the pipe's name as it is
#else
  const std::string name = p.folder.path("pipe.wav");
  ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
#endif
  p.m->setText(kWaveFile, name);
  p.gateOn();
  p.rewindAtStart();
  p.open();
  p.patch.run(256);
#if defined(_WIN32)
  CloseHandle(pipe);
#endif
  for (int pin : {kOutL, kOutR, kFilePosOut, kPlayLength}) {
    ASSERT_EQ(p.out(pin).size(), 256u) << "pin " << pin;
    for (float v : p.out(pin)) ASSERT_EQ(v, 0.0f) << "pin " << pin;
  }
}

// ---------------------------------------------------------------- non-finite inputs

// Every input value, infinities and NaN included, under every setting that
// moves the position: Output L and R stay finite; File Pos and Play Length
// too while the value is finite. The files: a ramp, one frame (last frame 0,
// so infinity meets a zero factor) and none.
struct ExtremeInput {
  const char* name;
  int32_t pin;
  float value;
};

const ExtremeInput kExtremeInputs[] = {
    {"file_pos_minus_inf", kFilePosIn, -INFINITY},
    {"file_pos_inf", kFilePosIn, INFINITY},
    {"file_pos_nan", kFilePosIn, NAN},
    {"file_pos_max", kFilePosIn, std::numeric_limits<float>::max()},
    {"file_pos_lowest", kFilePosIn, std::numeric_limits<float>::lowest()},
    {"end_minus_inf", kEndAdj, -INFINITY},
    {"end_inf", kEndAdj, INFINITY},
    {"end_nan", kEndAdj, NAN},
    {"end_lowest", kEndAdj, std::numeric_limits<float>::lowest()},
    {"start_minus_inf", kStartAdj, -INFINITY},
    {"start_inf", kStartAdj, INFINITY},
    {"start_nan", kStartAdj, NAN},
    {"start_max", kStartAdj, std::numeric_limits<float>::max()},
    {"pitch_minus_inf", kPitch, -INFINITY},
    {"pitch_nan", kPitch, NAN},
    {"pitch_lowest", kPitch, std::numeric_limits<float>::lowest()},
};

class SamplePlayerExtremeInputs : public ::testing::TestWithParam<ExtremeInput> {};

TEST_P(SamplePlayerExtremeInputs, KeepTheOutputsFinite) {
  const ExtremeInput& c = GetParam();
  const Bytes files[] = {rampFile({}), rampFile({.frames = 1}), {}};
  std::vector<float> rewind(400, 0.0f);
  rewind[150] = 1.0f;
  rewind[300] = 1.0f;
  for (size_t f = 0; f < std::size(files); ++f) {
    for (int setting = 0; setting < 16; ++setting) {
      const int16_t repeat = setting & 1, direction = (setting >> 1) & 1,
                    rewind_mode = (setting >> 2) & 1, file_loop = (setting >> 3) & 1;
      Player p;
      if (!files[f].empty()) p.load(files[f]);
      p.gateOn();
      p.m->streamSamples(kRewind, rewind);
      p.m->set(kRepeat, repeat);
      p.m->set(kDirection, direction);
      p.m->set(kRewindMode, rewind_mode);
      p.m->set(kUseFileLoop, file_loop);
      p.open();
      p.patch.run(100);
      p.m->set(c.pin, c.value, 100);
      p.patch.run(300);
      const std::string where = std::string(c.name) + " file " + std::to_string(f) +
                                " repeat " + std::to_string(repeat) + " direction " +
                                std::to_string(direction) + " rewind mode " +
                                std::to_string(rewind_mode) + " file loop " +
                                std::to_string(file_loop);
      for (int pin : {kOutL, kOutR}) {
        const auto& out = p.out(pin);
        for (size_t i = 0; i < out.size(); ++i)
          ASSERT_TRUE(std::isfinite(out[i])) << where << " pin " << pin << " sample " << i;
      }
      if (!std::isfinite(c.value)) continue;
      for (int pin : {kFilePosOut, kPlayLength}) {
        const auto& out = p.out(pin);
        for (size_t i = 0; i < out.size(); ++i)
          ASSERT_TRUE(std::isfinite(out[i])) << where << " pin " << pin << " sample " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Values, SamplePlayerExtremeInputs, ::testing::ValuesIn(kExtremeInputs),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- reads and seeks

// The counting build of the player, loaded by the patch: how often it has
// read and sought since it was loaded.
platform::FileCallCounts fileCallsOfCountingPlayer() {
  using CountsFn = const platform::FileCallCounts*(SE_CALL*)();
#if defined(_WIN32)
  HMODULE library = GetModuleHandleA(PLUGIN_SAMPLE_PLAYER_COUNTING);
  auto counts = library ? reinterpret_cast<CountsFn>(
                              reinterpret_cast<void*>(GetProcAddress(library, "fileCallCounts")))
                        : nullptr;
#else
  void* library = dlopen(PLUGIN_SAMPLE_PLAYER_COUNTING, RTLD_NOW | RTLD_NOLOAD);
  auto counts = library ? reinterpret_cast<CountsFn>(dlsym(library, "fileCallCounts")) : nullptr;
  if (library) dlclose(library);
#endif
  if (!counts) {
    ADD_FAILURE() << "no counts in " << PLUGIN_SAMPLE_PLAYER_COUNTING;
    return {};
  }
  return *counts();
}

// Reverse play through frames the data chunk declares but the file does not
// hold: silent down to the real end, as before, but after a read has come
// back empty there is no read per sample.
struct MissingStretchCase {
  const char* name;
  int16_t repeat;
  int32_t samples;
  uint32_t most_reads;  // about one per window of 1023 frames played, and a few failures
};

const MissingStretchCase kMissingStretchCases[] = {
    {"once", 0, 3000, 8},
    {"repeat", 1, 12000, 40},  // every wrap lands on the loop end, 1500 frames past the real end
};

class SamplePlayerMissingStretch : public ::testing::TestWithParam<MissingStretchCase> {};

TEST_P(SamplePlayerMissingStretch, ReadsOnlyWhatTheFileHolds) {
  const MissingStretchCase& c = GetParam();
  Player counted(64, 44100.0f, {}, PLUGIN_SAMPLE_PLAYER_COUNTING);
  Player plain;
  for (Player* p : {&counted, &plain}) {
    p->load(rampFile({.frames = 1500, .declared_frames = 3000}));
    p->gateOn();
    p->rewindAtStart();
    p->m->set(kDirection, 1);
    p->m->set(kRepeat, c.repeat);
    p->open();
    p->patch.run(64);  // opens the file and starts at the end point, 2999
  }
  const platform::FileCallCounts before = fileCallsOfCountingPlayer();
  counted.patch.run(c.samples);
  plain.patch.run(c.samples);
  const platform::FileCallCounts after = fileCallsOfCountingPlayer();
  EXPECT_LE(after.reads - before.reads, c.most_reads) << c.name;
  EXPECT_LE(after.seeks - before.seeks, 2 * c.most_reads) << c.name;
  // The counting build plays what the plain one does.
  for (int pin : {kOutL, kOutR, kFilePosOut, kPlayLength})
    ASSERT_EQ(counted.out(pin), plain.out(pin)) << c.name << " pin " << pin;
  const auto& l = plain.out(kOutL);
  for (int i = 0; i < 1500; ++i) ASSERT_EQ(l[i], 0.0f) << c.name << " sample " << i;
  if (!c.repeat) {
    for (int i = 1500; i < 3000; ++i) ASSERT_EQ(l[i], frame24(2999 - i)) << "sample " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, SamplePlayerMissingStretch,
                         ::testing::ValuesIn(kMissingStretchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- instances and hosts

TEST(SamplePlayerInstances, ThePitchTableOutlivesTheFirstInstanceClosed) {
  auto first = std::make_unique<Player>();
  auto second = std::make_unique<Player>();
  for (Player* p : {first.get(), second.get()}) {
    p->load(rampFile({}));
    p->gateOn();
    p->m->set(kRepeat, 0);
    p->open();
    p->patch.run(64);
  }
  first.reset();  // closes the first opened instance
  second->m->set(kPitch, 0.6, 64);
  second->patch.run(64);
  EXPECT_NEAR(incrementFrom(second->out(kPlayLength)[127], 2999), 2.0002, 5e-5);
  // After the last instance has gone, a new one builds the table again.
  second.reset();
  Player third;
  third.load(rampFile({}));
  third.gateOn();
  third.m->set(kPitch, 0.4);
  third.open();
  third.patch.run(8);
  EXPECT_NEAR(incrementFrom(third.out(kPlayLength)[7], 2999), 0.50004, 5e-6);
}

// Pitch at every table point and half way between (x = (Pitch + 1) x 256 in
// steps of 1/2), one per sample, over and over: Play Length follows the
// table's factors bit for bit.
std::vector<float> pitchSweep(size_t samples) {
  std::vector<float> pitch(samples);
  for (size_t i = 0; i < samples; ++i) pitch[i] = static_cast<float>(i % 1024) / 512.0f - 1.0f;
  return pitch;
}

uint32_t fnv1a(const float* values, size_t count) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < count; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &values[i], sizeof bits);
    for (int b = 0; b < 4; ++b) hash = (hash ^ ((bits >> (8 * b)) & 0xFF)) * 16777619u;
  }
  return hash;
}

void startSweep(Player& p, size_t samples) {
  p.load(rampFile({}));
  p.gateOn();
  p.m->streamSamples(kPitch, pitchSweep(samples));
  p.open();
}

TEST(SamplePlayerInstances, PlayLengthOverThePitchTableIsAsItHasAlwaysBeen) {
  Player p;
  startSweep(p, 1024);
  p.patch.run(1024);
  const auto& pl = p.out(kPlayLength);
  ASSERT_EQ(pl.size(), 1024u);
  for (float v : pl) ASSERT_TRUE(std::isfinite(v) && v > 0.0f);
  EXPECT_EQ(fnv1a(pl.data(), pl.size()), kPitchSweepHash);
}

// A host opens and closes instances on its interface thread while another
// instance plays. The playing one must see the same table all along.
intptr_t SE_CALL churnHost(void*, int32_t opcode, int32_t, int32_t, void*, float) {
  return opcode == HOST_PIN_COUNT ? 16 : 0;
}

TEST(SamplePlayerInstances, OpeningAndClosingOnOtherThreadsLeavesAPlayingInstanceAlone) {
  constexpr size_t kPeriod = 1024;
  constexpr int kPeriods = 400;
  Player p;
  startSweep(p, kPeriod * (kPeriods + 1));
  p.patch.run(kPeriod);  // the reference, before any other thread runs
  auto file = host::PluginFile::open(PLUGIN_SAMPLE_PLAYER);
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> churned{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      while (!stop.load()) {
        auto* record = static_cast<SEM_MODULE*>(file->makeModule(0, 1, &churnHost, 0));
        if (!record) continue;
        record->dispatcher(record, DISP_SET_BLOCK_SIZE, 0, 64, nullptr, 0.0f);
        record->dispatcher(record, DISP_OPEN, 0, 0, nullptr, 0.0f);
        record->dispatcher(record, DISP_CLOSE, 0, 0, nullptr, 0.0f);
        ++churned;
      }
    });
  }
  for (int period = 0; period < kPeriods; ++period) p.patch.run(kPeriod);
  stop = true;
  for (auto& thread : threads) thread.join();
  EXPECT_GT(churned.load(), 100u);
  const auto& pl = p.out(kPlayLength);
  const auto& l = p.out(kOutL);
  for (size_t i = kPeriod; i < pl.size(); ++i) {
    ASSERT_EQ(pl[i], pl[i % kPeriod]) << "sample " << i;
    ASSERT_TRUE(std::isfinite(l[i])) << "sample " << i;
  }
}

TEST(SamplePlayerInstances, AHostWithFewerPinsDoesNotCrashIt) {
  for (int32_t count : {0, 8, 13}) {
    host::HostAnswers answers;
    answers.pin_count = count;
    Player p(64, 44100.0f, answers);
    p.load(rampFile({}));
    p.gateOn();
    p.open();
    p.patch.run(2000);
    for (const auto& c : p.m->calls().withOpcode(HOST_PIN_STATUS))
      EXPECT_LT(c.index, count) << count << " pins";
  }
}

// A host opens instances on its interface thread and processes on its audio
// thread, and the two need not run one floating-point state. Every process
// call, playing and idle-watching alike, leaves the audio thread in the state
// it found there, and plays as it does when the threads agree.
TEST(SamplePlayerInstances, ACallOnTheAudioThreadLeavesThatThreadsFloatingPointState) {
  constexpr int32_t kBlock = 64;
  constexpr int kBlocks = 60;  // 1500 samples played, then the idle watch up to its sleep
  struct Run {
    std::vector<float> left, file_pos, play_length;
    int checked = 0;
    size_t sleeps = 0;
  };
  auto render = [&](const test_fp::State& at_open, bool other_thread) {
    test_fp::Guard guard;
    Run run;
    Player p(kBlock);
    p.load(rampFile({}));
    p.m->stream(kGate, [](uint32_t) { return 1.0f; });
    p.m->streamSamples(kPitch, pitchSweep(1500));
    test_fp::write(at_open);
    Player other(kBlock);  // opened after it, on the same thread
    p.open();
    other.open();
    // The gate stops streaming at 1500, so that the idle watch may sleep.
    p.m->set(kGate, 0.0, 1500);
    auto play = [&] {
      test_fp::write(test_fp::kRoundDown53);
      for (int b = 0; b < kBlocks; ++b) {
        p.patch.run(kBlock);
        const test_fp::State after = test_fp::read();
        ++run.checked;
        EXPECT_TRUE(test_fp::sameControl(after, test_fp::kRoundDown53))
            << "block " << b << " left " << test_fp::describe(after);
      }
    };
    if (other_thread)
      std::thread(play).join();
    else
      play();
    run.left = p.out(kOutL);
    run.file_pos = p.out(kFilePosOut);
    run.play_length = p.out(kPlayLength);
    run.sleeps = p.m->calls().count(HOST_SLEEP);
    return run;
  };
  const Run agreed = render(test_fp::kRoundDown53, false);
  const Run apart = render(test_fp::kDefault, true);
  EXPECT_EQ(apart.checked, kBlocks);
  EXPECT_GE(apart.sleeps, 1u) << "the idle watch never ran to its sleep";
  EXPECT_GT(std::count_if(apart.left.begin(), apart.left.end(), [](float v) { return v != 0.0f; }),
            1000) << "too little was played";
  EXPECT_EQ(apart.left, agreed.left);
  EXPECT_EQ(apart.file_pos, agreed.file_pos);
  EXPECT_EQ(apart.play_length, agreed.play_length);
}

}  // namespace
