// The player against its sample-by-sample build: random patches (files made
// byte by byte in every layout, every gate, rewind, direction and repeat
// mode, inputs held and streamed with hostile values, events splitting
// blocks) rendered by both, bit for bit alike in every output, in every
// call the module makes of the host, and in the file reads it makes.
//
// The patches come from starting values 1 to 160 unless the environment
// names others: SAMPLE_PLAYER_FIRST_VALUE and SAMPLE_PLAYER_VALUES.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "counting_build.h"
#include "fixtures/temp_folder.h"
#include "fixtures/wav_builder.h"
#include "host/patch.h"

namespace {

using namespace fixtures;

// Pins by label; "File Pos" is an input's label and an output's.
const char* const kSampleInputs[] = {"Gate", "Rewind", "File Pos", "Start Adj", "End Adj", "Pitch"};
const char* const kChoices[] = {"Direction", "Repeat", "Use File Loop", "Rewind Mode", "Gate Mode"};
struct Output {
  const char* label;
  int occurrence;
};
const Output kOutputs[] = {
    {"Output L", 0}, {"Output R", 0}, {"File Pos", 1}, {"Play Length (ms)", 0}};
constexpr size_t kGate = 0;  // in kSampleInputs

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kDenormal = std::numeric_limits<float>::denorm_min() * 3;

// Values each input takes; beside them every input also takes random ones.
struct InputValues {
  const char* label;
  std::vector<float> values;
};
const InputValues kInputValues[] = {
    {"Gate", {1.0f, 0.0f, -0.0f, -0.1f, 0.5f, 1.0f, 0.0f, kNaN, kInf, kDenormal, -kDenormal}},
    {"Rewind", {0.0f, 0.0f, 1.0f, -0.0f, 0.3f, -1.0f, kNaN, kDenormal}},
    {"File Pos",
     {0.0f, 0.0f, 0.25f, 0.5f, 0.9f, 0.999f, 1.0f, 1.5f, -0.2f, kNaN, kInf, -kInf, -0.0f, kDenormal,
      0.7071f}},
    {"Start Adj",
     {0.0f, 0.0f, 0.1f, 0.3f, 0.61803f, -0.5f, 1.2f, 1.0f, kNaN, -kInf, kInf, -0.0f, kDenormal}},
    {"End Adj", {1.0f, 1.0f, 0.9f, 0.5f, 0.33f, 1.5f, -0.1f, 0.0f, kNaN, kInf, -kInf}},
    // 5 V, 0 V, -5 V and -10 V step by powers of two, 10 V and above keep the
    // step; the others step by any float.
    {"Pitch",
     {0.5f, 0.5f, 0.0f, -0.5f, 1.0f, 0.6f, 0.4f, 0.75f, 0.55f, 1.2f, -1.0f, -1.05f, -0.9f,
      std::nextafter(0.5f, 1.0f), kNaN, kInf, -kInf, -0.0f, kDenormal}},
};

class Random {
 public:
  explicit Random(uint32_t value) : m_engine(value) {}
  // 0 to n - 1 (n > 0), the same on every target.
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(m_engine() % n); }
  bool chance(uint32_t percent) { return below(100) < percent; }
  template <typename T>
  const T& pick(const std::vector<T>& values) {
    return values[below(static_cast<uint32_t>(values.size()))];
  }
  float unit() { return static_cast<float>(m_engine() >> 8) * (1.0f / 16777216.0f); }

 private:
  std::mt19937 m_engine;
};

struct FileLayout {
  int32_t frames;
  uint16_t bits;
  uint16_t channels;
  uint32_t rate;
  std::vector<Loop> loops;
  int32_t declared_frames;  // 0: as many as held
};

FileLayout randomLayout(Random& random) {
  FileLayout layout;
  const std::vector<int32_t> sizes = {1, 2, 3, 1022, 1023, 1024, 1025, 2047, 2048, 2049, 3000};
  // Long files take positions past 2^15, where the steps of a low pitch no
  // longer add up exactly.
  layout.frames = random.chance(40)   ? random.pick(sizes)
                  : random.chance(15) ? 40000 + static_cast<int32_t>(random.below(40000))
                                      : 4 + static_cast<int32_t>(random.below(6000));
  layout.bits = random.chance(50) ? 16 : 24;
  layout.channels = random.chance(50) ? 1 : 2;
  layout.rate = random.pick(std::vector<uint32_t>{44100, 44100, 48000, 22050, 88200, 8000, 44101});
  if (random.chance(40)) {
    Loop loop;
    loop.start = static_cast<int32_t>(random.below(static_cast<uint32_t>(layout.frames) + 20)) - 10;
    loop.end =
        random.chance(20)
            ? 0
            : static_cast<int32_t>(random.below(static_cast<uint32_t>(layout.frames) + 20)) - 10;
    layout.loops.push_back(loop);
  }
  layout.declared_frames =
      random.chance(15) ? layout.frames + 1 + static_cast<int32_t>(random.below(3000)) : 0;
  return layout;
}

Bytes randomFile(Random& random, const FileLayout& layout) {
  const int32_t top = layout.bits == 16 ? 32767 : 8388607;
  std::vector<int32_t> samples;
  for (int32_t i = 0; i < layout.frames * layout.channels; ++i) {
    const uint32_t kind = random.below(10);
    const int32_t value =
        kind == 0   ? top
        : kind == 1 ? -top - 1
        : kind == 2
            ? 0
            : static_cast<int32_t>(random.below(2u * static_cast<uint32_t>(top) + 2)) - top - 1;
    samples.push_back(value);
  }
  const Bytes audio = layout.bits == 16 ? pcm16(samples) : pcm24(samples);
  // A data chunk may declare more frames than follow it.
  const uint32_t frame_bytes = layout.channels * (layout.bits / 8u);
  const uint32_t declared =
      static_cast<uint32_t>(std::max(layout.declared_frames, layout.frames)) * frame_bytes;
  WavBuilder wav;
  wav.format({kTagPcm, layout.channels, layout.rate, layout.bits});
  if (!layout.loops.empty()) wav.sampler(layout.loops);
  wav.chunkDeclaring("data", declared, audio, declared == audio.size());
  return wav.bytes();
}

// One stretch of an input from a clock on: held (a changed-once value) or
// streamed (samples, mostly runs of one value, sometimes a new value every
// sample).
struct Segment {
  uint32_t from;
  bool streamed;
  float held;
  std::vector<float> samples;
};

struct ChoiceChange {
  uint32_t at;
  size_t choice;  // in kChoices
  int16_t value;
};

struct Scenario {
  FileLayout layout;
  Bytes file;
  int32_t block;
  float host_rate;
  uint32_t length;
  int16_t choices[5];
  std::vector<Segment> inputs[6];  // in the order of kSampleInputs
  std::vector<ChoiceChange> changes;
  std::vector<uint32_t> reloads;  // clocks at which the file is named again
};

float randomValue(Random& random, const std::vector<float>& values) {
  return random.chance(75) ? random.pick(values) : random.unit() * 2.4f - 1.2f;
}

// A boundary that often lies on, just before or just after a block edge.
uint32_t nextBoundary(Random& random, uint32_t from, int32_t block) {
  if (random.chance(30)) {
    const uint32_t edge =
        (from / static_cast<uint32_t>(block) + 1 + random.below(3)) * static_cast<uint32_t>(block);
    return edge - 1 + random.below(3);
  }
  const std::vector<uint32_t> spans = {1, 2, 3, 17, 200, 1023, 1024, 1025, 2500};
  return from + 1 + (random.chance(50) ? random.pick(spans) : random.below(4000));
}

// A calm input holds one value throughout.
std::vector<Segment> randomInput(Random& random, const std::vector<float>& values, uint32_t length,
                                 int32_t block, bool calm) {
  std::vector<Segment> segments;
  if (calm) {
    const float value = randomValue(random, values);
    const bool streamed = random.chance(50);
    segments.push_back(
        {0, streamed, value, streamed ? std::vector<float>(length, value) : std::vector<float>{}});
    return segments;
  }
  for (uint32_t from = 0; from < length;) {
    const uint32_t to = std::max(from + 1, nextBoundary(random, from, block));
    Segment segment{from, !random.chance(25), randomValue(random, values), {}};
    if (segment.streamed) {
      const bool noise = random.chance(10);
      for (uint32_t clock = from; clock < to;) {
        const uint32_t run = noise ? 1 : 1 + random.below(random.chance(50) ? 8 : 3000);
        const float value = randomValue(random, values);
        for (uint32_t k = 0; k < run && clock < to; ++k, ++clock) segment.samples.push_back(value);
      }
    }
    segments.push_back(std::move(segment));
    from = to;
  }
  return segments;
}

Scenario randomScenario(uint32_t value) {
  Random random(value);
  Scenario s;
  s.layout = randomLayout(random);
  s.file = randomFile(random, s.layout);
  s.block = random.pick(std::vector<int32_t>{1, 2, 7, 64, 100, 256, 1000, 1024, 1024, 2048});
  s.host_rate = random.pick(std::vector<float>{44100.0f, 44100.0f, 48000.0f, 22050.0f, 96000.0f});
  s.length = 2000 + random.below(random.chance(30) ? 60000 : 16000);
  for (int16_t& choice : s.choices)
    choice = static_cast<int16_t>(random.chance(5) ? 2 : random.below(2));
  // Mostly a few inputs on the move and the others calm, so that long
  // stretches of steady play alternate with every kind of change.
  for (size_t k = 0; k < std::size(kSampleInputs); ++k) {
    const bool calm = random.chance(k == kGate ? 20 : 65);
    s.inputs[k] = randomInput(random, kInputValues[k].values, s.length, s.block, calm);
  }
  for (uint32_t at = nextBoundary(random, 0, s.block); at < s.length;
       at = nextBoundary(random, at, s.block)) {
    if (!random.chance(50)) continue;
    const size_t choice = random.below(std::size(kChoices));
    s.changes.push_back({at, choice, static_cast<int16_t>(random.chance(5) ? 2 : random.below(2))});
  }
  // A reload stops play between two process calls, mostly on a block edge.
  if (random.chance(50)) {
    for (uint32_t at = nextBoundary(random, 0, s.block); at < s.length;
         at = nextBoundary(random, at, s.block))
      if (random.chance(30)) s.reloads.push_back(at);
  }
  return s;
}

// Everything one build of the player did in a scenario.
struct Render {
  std::vector<float> outputs[4];
  std::vector<host::CallRecord> calls;
  platform::FileCallCounts file_calls;  // zeros for a build that does not count
};

platform::FileCallCounts difference(const platform::FileCallCounts& after,
                                    const platform::FileCallCounts& before) {
  return {after.opens - before.opens, after.reads - before.reads, after.seeks - before.seeks,
          after.closes - before.closes};
}

void applySegment(host::Instance& player, const char* label, const Segment& segment, bool opened) {
  const int32_t pin = player.pin(label);
  const std::optional<uint32_t> at = opened ? std::optional<uint32_t>(segment.from) : std::nullopt;
  if (segment.streamed)
    player.streamSamples(pin, segment.samples, at);
  else
    player.set(pin, segment.held, at);
}

Render render(const Scenario& s, const char* plugin, bool counts) {
  TempFolder folder;
  folder.write("take.wav", s.file);
  Render result;
  {
    host::Patch patch(s.host_rate, s.block);
    patch.setFileFolder(folder.path(""));
    patch.logCalls();
    host::Instance& player = patch.add(plugin);
    player.setText(player.pin("Wave File in"), "take.wav");
    for (size_t k = 0; k < std::size(kChoices); ++k) player.set(kChoices[k], s.choices[k]);
    for (size_t k = 0; k < std::size(kSampleInputs); ++k)
      applySegment(player, kSampleInputs[k], s.inputs[k][0], false);
    for (const Output& output : kOutputs)
      patch.record(player, player.pin(output.label, output.occurrence));
    const platform::FileCallCounts before =
        counts ? fileCallsOfLoadedPlayer(plugin) : platform::FileCallCounts{};
    patch.open();
    for (size_t k = 0; k < std::size(kSampleInputs); ++k)
      for (size_t n = 1; n < s.inputs[k].size(); ++n)
        applySegment(player, kSampleInputs[k], s.inputs[k][n], true);
    for (const ChoiceChange& change : s.changes)
      player.set(kChoices[change.choice], change.value, change.at);
    for (uint32_t at : s.reloads) player.setText(player.pin("Wave File in"), "take.wav", at);
    patch.run(s.length);
    for (size_t k = 0; k < std::size(kOutputs); ++k)
      result.outputs[k] =
          patch.recording(player, player.pin(kOutputs[k].label, kOutputs[k].occurrence));
    result.calls = player.calls().all();
    player.close();
    if (counts) result.file_calls = difference(fileCallsOfLoadedPlayer(plugin), before);
  }
  return result;
}

uint32_t bitsOf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The first difference between two renders, or "" when they are alike.
std::string firstDifference(const Render& got, const Render& want, bool counts) {
  for (size_t k = 0; k < std::size(kOutputs); ++k) {
    if (got.outputs[k].size() != want.outputs[k].size())
      return std::string(kOutputs[k].label) + ": length";
    for (size_t i = 0; i < want.outputs[k].size(); ++i) {
      if (bitsOf(got.outputs[k][i]) != bitsOf(want.outputs[k][i]))
        return std::string(kOutputs[k].label) + " at sample " + std::to_string(i) + ": " +
               std::to_string(got.outputs[k][i]) + " instead of " +
               std::to_string(want.outputs[k][i]);
    }
  }
  if (got.calls.size() != want.calls.size())
    return std::to_string(got.calls.size()) + " host calls instead of " +
           std::to_string(want.calls.size());
  for (size_t n = 0; n < want.calls.size(); ++n) {
    const host::CallRecord& g = got.calls[n];
    const host::CallRecord& w = want.calls[n];
    if (g.opcode != w.opcode || g.index != w.index || g.value != w.value || g.clock != w.clock ||
        bitsOf(g.f) != bitsOf(w.f))
      return "host call " + std::to_string(n) + ": opcode " + std::to_string(g.opcode) + " at " +
             std::to_string(g.clock) + " instead of opcode " + std::to_string(w.opcode) + " at " +
             std::to_string(w.clock);
  }
  if (counts) {
    const platform::FileCallCounts& g = got.file_calls;
    const platform::FileCallCounts& w = want.file_calls;
    if (g.opens != w.opens || g.reads != w.reads || g.seeks != w.seeks || g.closes != w.closes)
      return std::to_string(g.reads) + " reads and " + std::to_string(g.seeks) +
             " seeks instead of " + std::to_string(w.reads) + " and " + std::to_string(w.seeks);
  }
  return "";
}

uint32_t fromEnvironment(const char* name, uint32_t otherwise) {
  const char* text = std::getenv(name);
  return text && *text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : otherwise;
}

TEST(SamplePlayerEquivalence, PlaysBitForBitAsSampleBySample) {
  const uint32_t first = fromEnvironment("SAMPLE_PLAYER_FIRST_VALUE", 1);
  const uint32_t values = fromEnvironment("SAMPLE_PLAYER_VALUES", 160);
  for (uint32_t value = first; value < first + values; ++value) {
    const Scenario s = randomScenario(value);
    const Render want = render(s, PLUGIN_SAMPLE_PLAYER_SINGLE, true);
    const Render shipped = render(s, PLUGIN_SAMPLE_PLAYER, false);
    ASSERT_EQ(firstDifference(shipped, want, false), "") << "starting value " << value;
    const Render counted = render(s, PLUGIN_SAMPLE_PLAYER_COUNTING, true);
    ASSERT_EQ(firstDifference(counted, want, true), "")
        << "starting value " << value << ", counting build";
  }
}

// Patches chosen by hand: steady play where the sum of the steps is not
// exact, or where stretches meet seams, window ends and block edges.
struct SteadyCase {
  const char* name;
  int32_t frames;
  uint32_t file_rate;
  float host_rate;
  int32_t block;
  uint32_t length;
  float held[4];      // File Pos, Start Adj, End Adj, Pitch
  int16_t choices[3];  // Direction, Repeat, Use File Loop
  Loop loop;
};

// clang-format off
const SteadyCase kSteadyCases[] = {
    // Steps of about 2^-15 at positions past 2^15: each sum loses low bits.
    {"lowest_pitch_deep_in_a_long_file", 70000, 48000, 44100.0f, 1024, 40000,
     {0.9f, 0.0f, 1.0f, -1.0f}, {0, 1, 0}, {}},
    {"lowest_pitch_deep_in_a_long_file_reverse", 70000, 48000, 44100.0f, 1024, 40000,
     {0.9f, 0.0f, 1.0f, -1.0f}, {1, 1, 0}, {}},
    {"low_pitch_once_to_the_end_point", 70000, 44100, 48000.0f, 333, 40000,
     {0.999f, 0.0f, 1.0f, -0.9f}, {0, 0, 0}, {}},
    {"recorded_speed_round_a_file_loop", 5000, 44100, 44100.0f, 1024, 30000,
     {0.0f, 0.0f, 1.0f, 0.5f}, {0, 1, 1}, {0, 0, 1200, 3900}},
    {"recorded_speed_reverse_round_the_points", 5000, 44100, 44100.0f, 64, 30000,
     {0.5f, 0.123f, 0.877f, 0.5f}, {1, 1, 0}, {}},
    {"fractional_steps_round_a_short_loop", 3000, 22050, 44100.0f, 100, 30000,
     {0.0f, 0.3f, 0.35f, 0.55f}, {0, 1, 0}, {}},
};
// clang-format on

// A patch on a 24-bit stereo file whose inputs each hold one value
// throughout, in the order of kSampleInputs, but for a gate given sample by
// sample.
Scenario steadyScenario(FileLayout layout, int32_t block, float host_rate, uint32_t length,
                        const int16_t (&choices)[5], const float (&held)[6],
                        std::vector<float> gate) {
  Random random(static_cast<uint32_t>(layout.frames));
  Scenario s;
  s.layout = std::move(layout);
  s.file = randomFile(random, s.layout);
  s.block = block;
  s.host_rate = host_rate;
  s.length = length;
  std::copy(std::begin(choices), std::end(choices), s.choices);
  s.inputs[kGate] = {{0, true, 0.0f, std::move(gate)}};
  for (size_t k = 1; k < std::size(kSampleInputs); ++k) s.inputs[k] = {{0, false, held[k], {}}};
  return s;
}

class SamplePlayerSteady : public ::testing::TestWithParam<SteadyCase> {};

TEST_P(SamplePlayerSteady, PlaysBitForBitAsSampleBySample) {
  const SteadyCase& c = GetParam();
  FileLayout layout{c.frames, 24, 2, c.file_rate, {}, 0};
  if (c.loop.end != 0) layout.loops.push_back(c.loop);
  const int16_t choices[5] = {c.choices[0], c.choices[1], c.choices[2], 0, 0};
  const float held[6] = {1.0f, 0.0f, c.held[0], c.held[1], c.held[2], c.held[3]};
  const Scenario s = steadyScenario(layout, c.block, c.host_rate, c.length, choices, held,
                                    std::vector<float>(c.length, 1.0f));
  const Render want = render(s, PLUGIN_SAMPLE_PLAYER_SINGLE, true);
  EXPECT_EQ(firstDifference(render(s, PLUGIN_SAMPLE_PLAYER, false), want, false), "");
  EXPECT_EQ(firstDifference(render(s, PLUGIN_SAMPLE_PLAYER_COUNTING, true), want, true), "");
}

// A trigger that falls on the last sample of a stretch at the end of a
// process call, and rises again right after a reload that stopped play.
TEST(SamplePlayerSteady, ATriggerAfterAReloadSeesTheGateOfTheStretchsLastSample) {
  const int16_t choices[5] = {0, 0, 0, 0, 1};  // Fwd, Repeat Off, Trigger
  const float held[6] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f};
  std::vector<float> gate(1000, 1.0f);
  gate[199] = 0.0f;
  Scenario s =
      steadyScenario({5000, 24, 2, 44100, {}, 0}, 256, 44100.0f, 1000, choices, held, gate);
  s.reloads = {200};
  const Render want = render(s, PLUGIN_SAMPLE_PLAYER_SINGLE, true);
  EXPECT_NE(want.outputs[0][300], 0.0f);  // playing again
  EXPECT_EQ(firstDifference(render(s, PLUGIN_SAMPLE_PLAYER, false), want, false), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, SamplePlayerSteady, ::testing::ValuesIn(kSteadyCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
