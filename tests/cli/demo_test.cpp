// The demo patch: rendered with this build's plug-ins, it holds the events
// the README describes (a pluck on every clock tick, a new random value on
// every clock rise, the counter wrapping over its range, the converter's
// Bool Out following Float In, the delay one sample behind the player).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "fixtures/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The plug-ins of this build, by the file name the patch gives.
const std::map<std::string, std::string> kPlugins = {
    {"MW_Ticker.sep", PLUGIN_CLOCK},
    {"MW-Dice.sep", PLUGIN_RANDOM_GENERATOR},
    {"QV_Spoolwright.sem", PLUGIN_SAMPLE_PLAYER},
    {"ZT_Bendshaper.sem", PLUGIN_CONTOUR_SHAPER},
    {"ZT_Tally_Stepper.sem", PLUGIN_PULSE_COUNTER},
    {"ZT_Song_Locator.sem", PLUGIN_SONG_LOCATOR},
    {"ZT_One_Tick.sem", PLUGIN_UNIT_DELAY},
    {"QV_Truthgate.sem", PLUGIN_FLOAT_TO_BOOL},
};

// Recorded besides the demo's own pins, for the checks below.
const json kExtraRecord = json::array({
    "player.Output L",
    {{"instance", "player"}, {"pin", "File Pos"}, {"occurrence", 1}},  // the output
    "clock.Clock",
    "gate.gui:Float In",
});

// An empty error means that the render succeeded; after a failure pins stays empty.
struct Render {
  json patch;  // as rendered
  std::string error;
  std::map<std::string, std::vector<float>> pins;  // by the record's text; "player.File Pos out" for the output
};

// Works on a changed copy of the demo: plug-in paths point to this build, wave paths become
// independent of the folder, and extra pins are recorded. The copy is rendered through the command
// line and its WAV is read back into memory, so the result no longer needs the scratch files.
Render renderDemo() {
  Render r;
  r.patch = json::parse(cli_test::readText(DEMO_PATCH), nullptr, true, /*ignore_comments=*/true);
  const fs::path folder = fs::path(DEMO_PATCH).parent_path();
  for (auto& [key, path] : r.patch["plugins"].items()) {
    // Only the file name is looked up, so the folder the patch gives for a plug-in does not
    // matter.
    const auto it = kPlugins.find(fs::path(path.get<std::string>()).filename().string());
    if (it == kPlugins.end()) {
      r.error = "the demo names a plug-in this test does not know: " + path.dump();
      return r;
    }
    path = it->second;
  }
  // The changed patch is written to another folder, where a path relative to the demo's folder
  // would no longer lead to the wave file. An absolute path passes through the join unchanged.
  for (auto& [name, instance] : r.patch["instances"].items())
    if (instance.contains("pins") && instance["pins"].contains("Wave File in")) {
      auto& file = instance["pins"]["Wave File in"];
      file = (folder / file.get<std::string>()).string();
    }
  // The extras go behind the demo's own entries, and their order matters: the position in this
  // list is the channel in the WAV.
  for (const auto& extra : kExtraRecord) r.patch["record"].push_back(extra);

  fixtures::TempFolder scratch;
  // This replaces the whole output object, so any other output named by the demo is dropped from
  // the copy.
  r.patch["output"] = {{"wav", scratch.path("demo.wav")}};
  cli_test::writeText(scratch.path("demo.json"), r.patch.dump(2));
  const auto run = cli_test::runCli({"render", "-q", "--no-progress", scratch.path("demo.json")});
  if (run.code != 0) {
    r.error = "render failed: " + run.err;
    return r;
  }
  const auto wav = cli_test::readWav(scratch.path("demo.wav"));
  const json& record = r.patch["record"];
  // Channel c holds record entry c. Entries written as objects all get the one fixed key, so a
  // second object entry would overwrite the first. If the WAV has fewer channels than the record,
  // the rest stay out of the map and pin() reports them.
  for (size_t c = 0; c < record.size() && c < wav.samples.size(); ++c)
    r.pins[record[c].is_string() ? record[c].get<std::string>() : "player.File Pos out"] = wav.samples[c];
  return r;
}

class Demo : public ::testing::Test {
 protected:
  // One render serves the whole suite; the tests read it and must not change it.
  static void SetUpTestSuite() { s_render = new Render(renderDemo()); }
  static void TearDownTestSuite() {
    delete s_render;
    s_render = nullptr;
  }
  // A fatal failure here keeps the test body from running, so no test works on the pins of a
  // failed render.
  void SetUp() override { ASSERT_EQ(s_render->error, ""); }

  // An unknown name is a non-fatal failure and yields a reference to a static empty vector, so the
  // caller still holds a valid reference. Check the size before indexing.
  static const std::vector<float>& pin(const std::string& name) {
    static const std::vector<float> none;
    const auto it = s_render->pins.find(name);
    EXPECT_NE(it, s_render->pins.end()) << name << " is not recorded";
    return it == s_render->pins.end() ? none : it->second;
  }
  // The result is const, and indexing a const json object requires the key to exist, so ask only
  // for pins that the demo sets.
  static const json& instancePins(const std::string& instance) {
    return s_render->patch["instances"][instance]["pins"];
  }
  // Samples where the signal turns positive after a sample at or below 0 (sample 0 counts when positive).
  static std::vector<size_t> rises(const std::vector<float>& v) {
    // For 0, 1, 1, 0, 2 the result is 1 and 4: a held level counts once, at its first positive
    // sample.
    std::vector<size_t> at;
    for (size_t k = 0; k < v.size(); ++k)
      if (v[k] > 0.0f && (k == 0 || v[k - 1] <= 0.0f)) at.push_back(k);
    return at;
  }

  static Render* s_render;
};

Render* Demo::s_render = nullptr;

TEST_F(Demo, ClockTicksRegularlyWithAnImpulseOnEveryRise) {
  const auto impulses = rises(pin("clock.Impulse"));
  ASSERT_GE(impulses.size(), 8u);
  EXPECT_EQ(impulses, rises(pin("clock.Clock"))) << "Cycles 1 V: an impulse at every cycle start";
  // The first interval is the yardstick for the later ones, hence the loop from 2. One sample of
  // slack allows for ticks rounded to whole samples.
  const double period = static_cast<double>(impulses[1] - impulses[0]);
  for (size_t i = 2; i < impulses.size(); ++i)
    EXPECT_NEAR(static_cast<double>(impulses[i] - impulses[i - 1]), period, 1.0) << "tick " << i;
  // At 120 beats a minute a beat lasts half a second, which is 22050 samples at 44100.
  EXPECT_NEAR(period, 44100 * 60.0 / 120.0, 1.0) << "120 BPM";
}

TEST_F(Demo, PlayerStartsThePluckOnEveryTick) {
  const auto& out = pin("player.Output L");
  const auto& pos = pin("player.File Pos out");
  const auto impulses = rises(pin("clock.Impulse"));
  ASSERT_FALSE(impulses.empty());
  // When the first tick is at sample 0 there is nothing before it and the loop does not run.
  for (size_t k = 0; k < impulses.front(); ++k) ASSERT_EQ(out[k], 0.0f) << "sample " << k << " before the first tick";
  for (size_t i = 0; i < impulses.size(); ++i) {
    const size_t at = impulses[i];
    // Rewound to the file's start and playing from it.
    EXPECT_LT(pos[at], 1e-3f) << "tick " << i << " at sample " << at;
    // A tick at sample 0 has no earlier position to compare with.
    if (at > 0) {
      EXPECT_GT(pos[at - 1], pos[at]) << "tick " << i << ": the position jumps back";
    }
    bool sounds = false;
    // One sample above the threshold within the four is enough, so a pluck whose first sample is
    // zero still passes.
    for (size_t k = at; k < at + 4 && k < out.size(); ++k) sounds = sounds || std::fabs(out[k]) > 1e-4f;
    EXPECT_TRUE(sounds) << "tick " << i << " at sample " << at << ": no sound within 4 samples";
  }
}

TEST_F(Demo, PlayerFallsSilentAtTheFileEnd) {
  // Repeat Off: a pluck played fast enough to reach the end before the next tick
  // stops there, and the position stays past the end until the next tick.
  const auto& out = pin("player.Output L");
  const auto& pos = pin("player.File Pos out");
  size_t run = 0, longest = 0;
  for (size_t k = 0; k < out.size(); ++k) {
    // Counts consecutive samples whose position is past 1.0, which this test takes as the file's
    // end; a rewind sets the count back to 0.
    run = pos[k] > 1.0f ? run + 1 : 0;
    longest = std::max(longest, run);
    if (run > 0) {
      ASSERT_EQ(out[k], 0.0f) << "sample " << k << " is past the file's end";
    }
  }
  // Without this the test would also pass if no pluck ever reached the end, since the silence
  // check would never run.
  EXPECT_GT(longest, 1000u) << "the demo plays at least one pluck to its end and then rests";
}

TEST_F(Demo, RandomValueChangesOnEveryClockRiseOnly) {
  const auto& value = pin("dice.Output");
  const auto clock_rises = rises(pin("clock.Clock"));
  ASSERT_GE(clock_rises.size(), 2u);
  EXPECT_NE(value[clock_rises[0]], 0.0f) << "the first rise draws a value";
  size_t next = 1;
  // Samples before the first rise are not compared. Both k and the rises ascend, so a single index
  // to the next rise is enough.
  for (size_t k = clock_rises[0] + 1; k < value.size(); ++k) {
    const bool rise = next < clock_rises.size() && k == clock_rises[next];
    if (rise) {
      ++next;
      // A draw that happened to repeat the previous value would fail here as well.
      EXPECT_NE(value[k], value[k - 1]) << "clock rise at sample " << k;
    } else {
      ASSERT_EQ(value[k], value[k - 1]) << "sample " << k << " is no clock rise";
    }
  }
  // Level is in volts and 10 V is 1.0 in the samples. A Level of 10 would thus give 1.0 and allow
  // values from -0.5 to 0.5.
  const float level = instancePins("dice")["Level"].get<float>() / 10.0f;
  for (float v : value) ASSERT_LE(std::fabs(v), 0.5f * level);
}

TEST_F(Demo, CounterStepsOnEveryClockRiseAndWraps) {
  // The recorded count is one below the pin's numbering: a Start of 1 and an End of 8 would show
  // as 0 to 7.
  const int first = instancePins("counter")["Start"].get<int>() - 1;
  const int last = instancePins("counter")["End"].get<int>() - 1;
  const auto& count = pin("counter.Index:Count");
  const auto clock_rises = rises(pin("clock.Clock"));
  ASSERT_FALSE(count.empty());
  // Read once per block and held: a step shows from the start of the block holding the rise.
  const size_t block = s_render->patch["block_size"].get<size_t>();
  // Holds each run of equal samples once, beginning with the value at sample 0.
  std::vector<int> values{static_cast<int>(count[0])};
  for (size_t k = 1; k < count.size(); ++k) {
    if (count[k] == count[k - 1]) continue;
    values.push_back(static_cast<int>(count[k]));
    bool near_rise = false;
    // The change shows at the block's start, so the rise lies at or after it. With blocks of 64, a
    // change at sample 128 needs a rise from 128 to 191.
    for (size_t r : clock_rises) near_rise = near_rise || (r >= k && r < k + block);
    EXPECT_TRUE(near_rise) << "the count changes to " << count[k] << " at sample " << k << ", with no clock rise";
  }
  // The value at sample 0 is counted too, so it has to stand for one of the rises.
  EXPECT_EQ(values.size(), clock_rises.size()) << "one step per clock rise";
  size_t wraps = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    ASSERT_GE(values[i], first) << "value " << i;
    ASSERT_LE(values[i], last) << "value " << i;
    if (i == 0) continue;
    // Only a step from the last value straight to the first is a wrap; any other step must add
    // exactly 1.
    const bool wrap = values[i - 1] == last && values[i] == first;
    wraps += wrap;
    EXPECT_TRUE(wrap || values[i] == values[i - 1] + 1) << "step " << i << ": " << values[i - 1] << " to " << values[i];
  }
  // Between two wraps the count has to climb from first to last, so two of them prove one full
  // pass over the range.
  EXPECT_GE(wraps, 2u);
}

TEST_F(Demo, BoolOutFollowsFloatIn) {
  const auto& in = pin("gate.gui:Float In");
  const auto& out = pin("gate.gui:Bool Out");
  bool seen[2] = {false, false};
  for (size_t k = 0; k < in.size(); ++k) {
    ASSERT_EQ(out[k], in[k] != 0.0f ? 1.0f : 0.0f) << "sample " << k << ", Float In " << in[k];
    // The comparison gives 0 or 1 and picks the slot for the state just seen.
    seen[out[k] != 0.0f] = true;
  }
  // An output stuck at one state could match a constant input; seeing both rules that out.
  EXPECT_TRUE(seen[0] && seen[1]) << "Bool Out is both false and true during the demo";
}

TEST_F(Demo, DelayedOutputIsThePlayerOneSampleLate) {
  const auto& out = pin("player.Output L");
  const auto& delayed = pin("delay.Out");
  ASSERT_EQ(delayed.size(), out.size());
  ASSERT_FALSE(delayed.empty());
  // The first sample has no predecessor, so the delay must give silence.
  EXPECT_EQ(delayed[0], 0.0f);
  // Compared exactly, since a delay moves samples without computing new ones.
  for (size_t k = 1; k < out.size(); ++k) ASSERT_EQ(delayed[k], out[k - 1]) << "sample " << k;
}

TEST_F(Demo, TransportReporterFollowsTheSong) {
  // The reporter computes only outputs the host calls connected; recording them is enough.
  const auto& bar = pin("locator.BAR");
  const auto& beat = pin("locator.BEAT");
  const auto& playing = pin("locator.Play Status");
  ASSERT_FALSE(bar.empty());
  // Numbers come out divided by 10, as volts do: bar 1 is 0.1 and beat 4 is 0.4.
  EXPECT_EQ(bar.front(), 0.1f) << "bar 1";
  EXPECT_EQ(beat.front(), 0.1f) << "beat 1";
  EXPECT_EQ(playing.front(), 1.0f) << "10 V while playing";
  float top_bar = 0.0f, top_beat = 0.0f;
  for (size_t k = 0; k < bar.size(); ++k) {
    top_bar = std::max(top_bar, bar[k]);
    top_beat = std::max(top_beat, beat[k]);
  }
  EXPECT_GE(top_bar, 0.2f) << "more than one bar";
  // The maximum checks both ends: a beat 5 would give 0.5, and a song that never reached beat 4
  // would stay at 0.3.
  EXPECT_NEAR(top_beat, 0.4f, 1e-6) << "Bar mode in 4/4: beats 1 to 4";
}

}  // namespace
