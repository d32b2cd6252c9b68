// render: the WAV file holds, sample by sample, what driving the same module
// through the host directly records; GUI pins are set and recorded; a
// failed render writes nothing.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "cli_fixture.h"
#include "fixtures/temp_folder.h"
#include "host/patch.h"
#include "host/sem_instance.h"
#include "render_command.h"

namespace {

using fixtures::TempFolder;

// Pin indices of the delay as host::Patch takes them. The patch text names the same pins "Signal
// In", "Out" and "Active", so the two must agree or the comparison pairs different pins.
constexpr int32_t kIn = 0, kOut = 1, kActive = 2;
// Used by the patch text, the input values and the direct run alike; the three must cover the same
// number of samples.
constexpr uint32_t kLength = 300;

// Volts fed to the delay, with repeats and sign changes.
std::vector<double> inputVolts() {
  std::vector<double> v;
  // Runs from -4.5 V at k = 0 through 0 V at k = 18 to 4.5 V at k = 36, then starts over. The cast
  // comes before the subtraction because k % 37 is unsigned, and 0 - 18 would wrap to a huge
  // number.
  for (uint32_t k = 0; k < kLength; ++k) v.push_back((static_cast<int>(k % 37) - 18) * 0.25);
  return v;
}

// Builds the patch that driveDirectly repeats by hand; a change to the pins, events or recording
// order here needs the same change there. The extra text goes in just before the closing brace, so
// it must start with a comma.
std::string delayPatch(int32_t block, const std::string& extra = "") {
  nlohmann::json values = inputVolts();
  return cli_test::withPlugins(R"({
    "block_size": )" + std::to_string(block) + R"(, "length": )" + std::to_string(kLength) + R"(,
    "plugins": {"one_tick": "@DELAY@"},
    "instances": {"delay": {"plugin": "one_tick", "pins": {
        "Active": "ON", "Signal In": {"stream": "samples", "values": )" + values.dump() + R"(}}}},
    "record": ["delay.Out", "delay.Signal In", "delay.Active"],
    "events": [{"at": 100, "instance": "delay", "pin": "Active", "value": "OFF"},
               {"at": 203, "instance": "delay", "pin": "Active", "value": 1}])" + extra + "}");
}

// The results are vectors of their own, so they outlast the host::Patch they came from. The order
// of the members matters, since driveDirectly fills them by position.
struct Direct {
  std::vector<float> out, in, active;
  size_t statuses;
  uint64_t slept;
};

// The same patch driven through host::Patch by hand.
Direct driveDirectly(int32_t block) {
  host::Patch patch(44100.0f, block);
  patch.logCalls();
  auto& delay = patch.add(PLUGIN_UNIT_DELAY, "delay");
  std::vector<float> samples;
  // Volts become buffer units, -4.5 V giving -0.45. The division is done in double and rounded to
  // float once; the samples are later compared for exact equality, so another way of rounding
  // could break the test.
  for (double v : inputVolts()) samples.push_back(static_cast<float>(v / 10.0));
  // Set before open() and without a time, this is the starting value, like "Active": "ON" in the
  // patch.
  delay.set(kActive, 1);
  delay.streamSamples(kIn, samples);
  patch.record(delay, kOut);
  patch.record(delay, kIn);
  patch.record(delay, kActive);
  patch.open();
  // These match the patch's events: off at sample 100, on again at 203. They are queued after
  // open() and before run(), which then passes both.
  delay.set(kActive, 0, 100);
  delay.set(kActive, 1, 203);
  patch.run(kLength);
  return Direct{patch.recording(delay, kOut), patch.recording(delay, kIn), patch.recording(delay, kActive),
                delay.calls().count(HOST_PIN_STATUS), delay.samplesSlept()};
}

class RenderMatchesDirect : public ::testing::TestWithParam<int32_t> {};

TEST_P(RenderMatchesDirect, SampleBySample) {
  const int32_t block = GetParam();
  TempFolder folder;
  const std::string patch = folder.path("delay.json");
  // The output paths are relative, and the checks below find the files beneath the patch's own
  // folder. The folder "out" does not exist beforehand, so the render has to make it.
  cli_test::writeText(patch, delayPatch(block, R"(, "output": {"wav": "out/delay.wav", "csv": "out/delay.csv"})"));
  const auto run = cli_test::runCli({"render", patch});
  ASSERT_EQ(run.code, 0) << "block " << block << ": " << run.err;

  const auto wav = cli_test::readWav(folder.path("out/delay.wav"));
  // The exact comparison below depends on float samples; a PCM format would round them.
  EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT) << "block " << block;
  EXPECT_EQ(wav.rate, 44100);
  ASSERT_EQ(wav.channels, 3);
  const Direct direct = driveDirectly(block);
  // In the order of "record", so index c picks the same pin here as channel c does in the WAV.
  const std::vector<float>* expected[] = {&direct.out, &direct.in, &direct.active};
  for (int c = 0; c < 3; ++c) {
    // The length is asserted first, since the loop indexes up to kLength without a check.
    ASSERT_EQ(wav.samples[c].size(), kLength) << "block " << block << " channel " << c;
    for (uint32_t k = 0; k < kLength; ++k)
      ASSERT_EQ(wav.samples[c][k], (*expected[c])[k]) << "block " << block << " channel " << c << " sample " << k;
  }
  // The delay did its work: the output is the input one sample late while on.
  EXPECT_EQ(wav.samples[0][50], wav.samples[1][49]);
  // Sample 150 lies in the stretch from 100 to 202 where the delay is off. The input is not silent
  // there: 150 % 37 = 2 gives -4 V, so the zero comes from the switch.
  EXPECT_EQ(wav.samples[0][150], 0.0f);

  // The CSV holds the same values, one row per sample.
  const std::string csv = cli_test::readText(folder.path("out/delay.csv"));
  // rfind with position 0 can match at the very start alone, which makes it a test for a prefix.
  EXPECT_EQ(csv.rfind("sample,seconds,delay.Out,delay.Signal In,delay.Active\n", 0), 0u);
  // 300 rows and the heading make 301 line ends, so the last row must end with one too.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), static_cast<long>(kLength) + 1);

  // The summary: status changes and sleep as the direct run saw them.
  const auto info = nlohmann::json::parse(cli_test::readText(folder.path("out/delay.wav.json")));
  ASSERT_EQ(info["channels"].size(), 3u);
  EXPECT_EQ(info["channels"][0]["name"], "delay.Out");
  EXPECT_EQ(info["channels"][0]["status_changes"].get<size_t>(), direct.statuses);
  EXPECT_TRUE(info["channels"][1]["status_changes"].is_null());  // an input
  // The module's sleep depends on the block size, so the figure is compared with a direct run at
  // the same size, not with a constant.
  EXPECT_EQ(info["channels"][0]["samples_slept"].get<uint64_t>(), direct.slept);
  // OFF for 103 samples: the delay sleeps once block size + 2 samples have passed.
  if (block + 2 < 103) {
    // Block sizes 1, 7 and 64 need 3, 9 and 66 samples, which fit into the 103 that are off. 1024
    // would need 1026, so no sleep is demanded of it.
    EXPECT_GT(direct.slept, 0u) << "block " << block;
  }
  EXPECT_NE(run.out.find("delay.Out"), std::string::npos);
  EXPECT_NE(run.out.find("status changes"), std::string::npos);
}

// The events at 100 and 203 fall inside blocks as well as on their edges: 203 is 29 × 7, but 100
// is no multiple of 7, and neither is one of 64. With 1024 the whole render is shorter than a
// block.
INSTANTIATE_TEST_SUITE_P(BlockSizes, RenderMatchesDirect, ::testing::Values(1, 7, 64, 1024));

struct StreamCase {
  const char* name;
  const char* stream;
  uint32_t sample;
  float expected;  // buffer units: volts / 10
};

// At 44100 Hz a 441 Hz wave has a period of 100 samples, so sample 25 is a quarter and 50 a half
// period. The offset sine starts at its peak, phase 0.25: 2 + 3 = 5 V, or 0.5. The saw climbs from
// -10 to 10 V and stands at 5 V after three quarters.
constexpr StreamCase kStreams[] = {
    {"ramp start", R"({"stream": "ramp", "from": -10, "to": 10, "duration": 100})", 0, -1.0f},
    {"ramp middle", R"({"stream": "ramp", "from": -10, "to": 10, "duration": 100})", 50, 0.0f},
    {"ramp holds its end", R"({"stream": "ramp", "from": -10, "to": 10, "duration": 100})", 150, 1.0f},
    {"sine at zero phase", R"({"stream": "sine", "frequency": 441, "amplitude": 5})", 0, 0.0f},
    {"sine peak", R"({"stream": "sine", "frequency": 441, "amplitude": 5})", 25, 0.5f},
    {"sine offset", R"({"stream": "sine", "frequency": 441, "amplitude": 2, "offset": 3, "phase": 0.25})", 0, 0.5f},
    {"square high half", R"({"stream": "square", "frequency": 441, "amplitude": 5})", 49, 0.5f},
    {"square low half", R"({"stream": "square", "frequency": 441, "amplitude": 5})", 50, -0.5f},
    {"saw", R"({"stream": "saw", "frequency": 441, "amplitude": 10})", 75, 0.5f},
    {"samples hold the last", R"({"stream": "samples", "values": [1, 2, 3]})", 200, 0.3f},
    {"constant volts", R"(2.5)", 10, 0.25f},
};

// Lets gtest print the case by name in a failure; it must share the namespace of StreamCase.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class Streams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(Streams, ReachTheInputInVolts) {
  const StreamCase& c = GetParam();
  TempFolder folder;
  const std::string patch = folder.path("stream.json");
  // The stream text is spliced in without quotes, which lets the same spot take an object or a
  // bare number such as 2.5.
  cli_test::writeText(patch, cli_test::withPlugins(R"({"length": 300, "plugins": {"d": "@DELAY@"},
      "instances": {"x": {"plugin": "d", "pins": {"Signal In": )" + std::string(c.stream) + R"(}}},
      "record": ["x.Signal In"], "output": {"wav": "s.wav"}})"));
  const auto run = cli_test::runCli({"render", "-q", patch});
  ASSERT_EQ(run.code, 0) << c.name << ": " << run.err;
  const auto wav = cli_test::readWav(folder.path("s.wav"));
  // at(0) throws if the file has no channel, where [0] would read out of bounds.
  ASSERT_EQ(wav.samples.at(0).size(), 300u) << c.name;
  // A small tolerance, because sine values do not come out exact in floating point.
  EXPECT_NEAR(wav.samples[0][c.sample], c.expected, 1e-6) << c.name << " at sample " << c.sample;
}

INSTANTIATE_TEST_SUITE_P(Table, Streams, ::testing::ValuesIn(kStreams),
                         [](const ::testing::TestParamInfo<StreamCase>& info) {
                           std::string name = info.param.name;
                           // Turns "ramp start" into "ramp_start", as gtest takes no blanks in
                           // names. The cast is needed because isalnum is undefined for a negative
                           // char.
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST(Render, WavFileStreamsIntoAnInput) {
  TempFolder folder;
  // A source file made with libsndfile: 16-bit, two channels, the second a ramp.
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(folder.path("source.wav").c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  std::vector<short> frames;
  // Each pass adds one frame, left 0 and right k × 1024. The largest value, 9 × 1024 = 9216, fits
  // a short. The silent left channel would expose a render that read the wrong one.
  for (short k = 0; k < 10; ++k) frames.insert(frames.end(), {0, static_cast<short>(k * 1024)});
  // sf_writef_short counts frames, not values: 10 here for 20 shorts.
  sf_writef_short(f, frames.data(), 10);
  // Closing completes the file, so it must come before the render opens it.
  sf_close(f);
  cli_test::writeText(folder.path("p.json"), cli_test::withPlugins(R"({"length": 30, "plugins": {"d": "@DELAY@"},
      "instances": {"x": {"plugin": "d", "pins": {"Signal In": {"stream": "wav", "file": "source.wav", "channel": 1, "gain": 2}}}},
      "record": ["x.Signal In"], "output": {"wav": "s.wav"}})"));
  const auto run = cli_test::runCli({"render", "-q", folder.path("p.json")});
  ASSERT_EQ(run.code, 0) << run.err;
  const auto wav = cli_test::readWav(folder.path("s.wav"));
  // Channel 1 is the second, counted from 0. Frame 3 holds 3072 / 32768 = 0.09375, and the gain of
  // 2 makes it 0.1875.
  EXPECT_FLOAT_EQ(wav.samples[0][3], 2.0f * 3 * 1024 / 32768.0f);
  EXPECT_EQ(wav.samples[0][12], 0.0f);  // silence after the file's end
}

TEST(Render, GuiPinsAreSetAndRecordedPerBlock) {
  TempFolder folder;
  // The changes at 90 and 150 lie between the block edges at 64, 128 and 192, so a renderer that
  // waited for the next edge would fail. The two entries of "record" show both ways to name a GUI
  // pin, as text and as an object.
  cli_test::writeText(folder.path("gui.json"), cli_test::withPlugins(R"({"length": 200, "block_size": 64,
      "plugins": {"probe": "@GUI@"},
      "instances": {"gate": {"plugin": "probe", "gui": {"Float In": 0.5}}},
      "record": ["gate.gui:Float In", {"instance": "gate", "gui": "Bool Out"}],
      "events": [{"at": 90, "instance": "gate", "gui": "Float In", "value": 0},
                 {"at": 150, "instance": "gate", "gui": "Float In", "value": -2}],
      "output": {"wav": "gui.wav"}})"));
  const auto run = cli_test::runCli({"render", folder.path("gui.json")});
  ASSERT_EQ(run.code, 0) << run.err;
  const auto wav = cli_test::readWav(folder.path("gui.wav"));
  ASSERT_EQ(wav.channels, 2);
  // Changes take effect exactly at their sample: the renderer ends a block there.
  for (uint32_t k = 0; k < 200; ++k) {
    // GUI values are recorded as they are, without the division by ten that volts undergo: 0.5
    // stays 0.5.
    const float in = k < 90 ? 0.5f : k < 150 ? 0.0f : -2.0f;
    ASSERT_EQ(wav.samples[0][k], in) << "sample " << k;
    ASSERT_EQ(wav.samples[1][k], in != 0.0f ? 1.0f : 0.0f) << "sample " << k;
  }
  // The module wrote "Bool Out" at initialise and after each of the 3 changes.
  const auto info = nlohmann::json::parse(cli_test::readText(folder.path("gui.wav.json")));
  EXPECT_EQ(info["channels"][1]["status_changes"].get<int>(), 4);
}

TEST(Render, FloatToBoolConverterGuiPins) {
  TempFolder folder;
  // 0.001 and -3 check that a tiny value and a negative one both count as true; just 0 gives
  // false.
  cli_test::writeText(folder.path("tg.json"), cli_test::withPlugins(R"({"length": 256, "block_size": 32,
      "plugins": {"tg": "@TRUTHGATE@"},
      "instances": {"gate": {"plugin": "tg", "gui": {"Float In": 0.001}}},
      "record": ["gate.gui:Float In", "gate.gui:Bool Out"],
      "events": [{"at": 100, "instance": "gate", "gui": "Float In", "value": 0},
                 {"at": 200, "instance": "gate", "gui": "Float In", "value": -3}],
      "output": {"wav": "tg.wav"}})"));
  const auto run = cli_test::runCli({"render", "-q", folder.path("tg.json")});
  ASSERT_EQ(run.code, 0) << run.err;
  const auto wav = cli_test::readWav(folder.path("tg.wav"));
  // The first and last sample, and the samples on either side of each event at 100 and 200.
  for (uint32_t k : {0u, 99u, 100u, 199u, 200u, 255u})
    EXPECT_EQ(wav.samples[1][k], wav.samples[0][k] != 0.0f ? 1.0f : 0.0f) << "sample " << k;
  // The loop compares the two channels with each other, so these three lines fix what the output
  // has to be.
  EXPECT_EQ(wav.samples[1][99], 1.0f);
  EXPECT_EQ(wav.samples[1][100], 0.0f);
  EXPECT_EQ(wav.samples[1][200], 1.0f);
}

TEST(Render, TransportEventsSplitTheRender) {
  TempFolder folder;
  cli_test::writeText(folder.path("t.json"), cli_test::withPlugins(R"({"length": 100,
      "transport": {"tempo": 120, "time_signature": "3/4", "playing": true},
      "plugins": {"d": "@DELAY@"}, "instances": {"x": {"plugin": "d"}}, "record": ["x.Out"],
      "events": [{"at": 50, "transport": {"tempo": 60, "playing": false}}], "output": {"wav": "t.wav"}})"));
  const auto run = cli_test::runCli({"render", "-q", folder.path("t.json")});
  ASSERT_EQ(run.code, 0) << run.err;
  // The transport change ends a stretch at sample 50; the two parts must still add up to 100
  // samples, with none lost or doubled at the seam.
  EXPECT_EQ(cli_test::readWav(folder.path("t.wav")).samples[0].size(), 100u);
}

TEST(Render, BadPatchWritesNothingAndKeepsTheOldFile) {
  TempFolder folder;
  cli_test::writeText(folder.path("old.wav"), "older render");
  std::string text = delayPatch(16, R"(, "output": {"wav": "old.wav", "csv": "fresh/new.csv"})");
  // Misspells the pin name. 14 is the length of the text replaced, quotes included; if delayPatch
  // stopped writing it this way, find would return npos and replace would throw.
  text.replace(text.find("\"Active\": \"ON\""), 14, "\"Activ\": \"ON\"");
  cli_test::writeText(folder.path("bad.json"), text);
  const auto run = cli_test::runCli({"render", folder.path("bad.json")});
  EXPECT_EQ(run.code, 1);
  // The error gives the path of the faulty entry inside the patch's JSON.
  EXPECT_NE(run.err.find("/instances/delay/pins/Activ"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(cli_test::readText(folder.path("old.wav")), "older render");
  // Not even the folder for the CSV may be made for a patch that is refused.
  EXPECT_FALSE(cli_test::exists(folder.path("fresh")));
  // Comparing the whole listing catches leftovers under whatever name.
  EXPECT_EQ(cli_test::filesIn(folder.path()), (std::vector<std::string>{"bad.json", "old.wav"}))
      << "no partial files are left";
}

TEST(Render, AnOutputThatIsAFolderIsRefusedBeforeRendering) {
  TempFolder folder;
  cli_test::writeText(folder.path("p.json"), delayPatch(16, R"(, "output": {"wav": "a.wav", "csv": "taken"})"));
  // Takes the name the patch gives its CSV. The WAV path is usable, so the missing a.wav below
  // shows that the outputs are checked before one of them is written.
  std::filesystem::create_directory(folder.path("taken"));
  const auto run = cli_test::runCli({"render", folder.path("p.json")});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("taken: is a folder"), std::string::npos) << run.err;
  EXPECT_FALSE(cli_test::exists(folder.path("a.wav")));
}

TEST(Render, CommandLinePathsOverrideThePatch) {
  TempFolder folder;
  cli_test::writeText(folder.path("p.json"), delayPatch(64, R"(, "output": {"wav": "patch.wav"})"));
  const auto run = cli_test::runCli({"render", "-q", folder.path("p.json"), "--wav", folder.path("cli.wav")});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(cli_test::exists(folder.path("cli.wav")));
  // The JSON file follows the path that was really used, not the one in the patch.
  EXPECT_TRUE(cli_test::exists(folder.path("cli.wav.json")));
  EXPECT_FALSE(cli_test::exists(folder.path("patch.wav")));
  EXPECT_EQ(run.out, "");  // -q: no summary
}

}  // namespace
