// --audio: the listenable file holds the chosen sample pins at volts/10
// full scale in the format --bits asks for, with a header sox reads
// without a warning; every output of a render is the same byte for byte
// from run to run.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <thread>

#include "cli_fixture.h"
#include "fixtures/temp_folder.h"

namespace {

using fixtures::TempFolder;

// Signal In ramps from -15 V to +15 V: past full scale at both ends.
constexpr const char* kPatch = R"({"length": 3000, "block_size": 64, "plugins": {"d": "@DELAY@"},
    "instances": {"x": {"plugin": "d", "pins": {"Active": "ON",
        "Signal In": {"stream": "ramp", "from": -15, "to": 15}}}},
    "record": ["x.Active", "x.Signal In", "x.Out"], "output": {"wav": "rec.wav"}})";

// One --bits case: bits is both the option's value and the end of the test's name. A step of 0
// demands exact samples, and clips tells whether values past full scale are cut to -1 and 1.
struct AudioFormat {
  const char* bits;
  int format;
  float step;  // the largest rounding error
  bool clips;
};

// Full scale is 2^15 = 32768 steps in 16 bits and 2^23 = 8388608 in 24. The float format stores
// the samples unrounded, so it gets no tolerance.
const AudioFormat kFormats[] = {
    {"16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0f / 32768, true},
    {"24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1.0f / 8388608, true},
    {"32", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.0f, false},
};

class AudioFile : public ::testing::TestWithParam<AudioFormat> {};

// Renders once and uses the recorded file as the reference for the audio file. Without
// --audio-pins a single channel is expected, holding the first recorded sample pin; x.Active comes
// earlier in the record but is a list pin.
TEST_P(AudioFile, HoldsTheFirstSamplePinAtFullScale) {
  const AudioFormat& f = GetParam();
  TempFolder folder;
  cli_test::writeText(folder.path("p.json"), cli_test::withPlugins(kPatch));
  const auto run = cli_test::runCli({"render", "-q", folder.path("p.json"), "--audio", folder.path("a.wav"), "--bits", f.bits});
  ASSERT_EQ(run.code, 0) << run.err;
  const auto recorded = cli_test::readWav(folder.path("rec.wav"));
  const auto audio = cli_test::readWav(folder.path("a.wav"));
  EXPECT_EQ(audio.format, f.format);
  ASSERT_EQ(audio.channels, 1);
  ASSERT_EQ(audio.samples[0].size(), 3000u);
  for (size_t k = 0; k < 3000; ++k) {
    const float volts_over_10 = recorded.samples[1][k];  // x.Signal In
    // The ramp starts at -15 V, which is -1.5 here: the integer formats must hold -1, the float
    // format must keep -1.5.
    const float expected = f.clips ? std::fmax(-1.0f, std::fmin(1.0f, volts_over_10)) : volts_over_10;
    // Full scale +1 has no exact integer code: 16 bits stop at 32767, a whole step short. The
    // extra 1% keeps float rounding from failing that sample.
    ASSERT_NEAR(audio.samples[0][k], expected, f.step * 1.01f) << "sample " << k;
  }
}

TEST_P(AudioFile, SoxReadsItWithoutAWarning) {
  ASSERT_EQ(std::system("command -v sox >/dev/null 2>&1"), 0) << "sox is missing: scripts/install-deps.sh installs it";
  TempFolder folder;
  cli_test::writeText(folder.path("p.json"), cli_test::withPlugins(kPatch));
  ASSERT_EQ(cli_test::runCli({"render", "-q", folder.path("p.json"), "--audio", folder.path("a.wav"), "--bits",
                              GetParam().bits}).code, 0);
  const std::string report = folder.path("sox.txt");
  ASSERT_EQ(std::system(("sox '" + folder.path("a.wav") + "' -n stat 2> '" + report + "'").c_str()), 0);
  const std::string text = cli_test::readText(report);
  // Only the header counts: past full scale a float file clips, by design.
  EXPECT_EQ(text.find("WARN wav"), std::string::npos) << text;
  EXPECT_TRUE(std::regex_search(text, std::regex("Samples read: +3000\n"))) << text;
}

INSTANTIATE_TEST_SUITE_P(Bits, AudioFile, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string("bits") + info.param.bits; });

// The channels must follow the order of --audio-pins, not that of the record: x.Out is recorded
// third but comes first here. 32-bit float allows an exact comparison.
TEST(AudioFile, ChosenPinsBecomeItsChannels) {
  TempFolder folder;
  cli_test::writeText(folder.path("p.json"), cli_test::withPlugins(kPatch));
  const auto run = cli_test::runCli({"render", "-q", folder.path("p.json"), "--audio", folder.path("a.wav"),
                                     "--audio-pins", "x.Out,x.Signal In", "--bits", "32"});
  ASSERT_EQ(run.code, 0) << run.err;
  const auto recorded = cli_test::readWav(folder.path("rec.wav"));
  const auto audio = cli_test::readWav(folder.path("a.wav"));
  ASSERT_EQ(audio.channels, 2);
  EXPECT_EQ(audio.samples[0], recorded.samples[2]);
  EXPECT_EQ(audio.samples[1], recorded.samples[1]);
}

// One refused option: args are added to an otherwise valid render, and fragment must appear in the
// error output.
struct BadAudio {
  const char* name;
  std::vector<std::string> args;
  int code;
  const char* fragment;
};

// Pin names can be judged only against the patch's record and end with code 1; an unaccepted
// --bits value is a usage error with code 2.
const BadAudio kBadAudio[] = {
    {"pin not recorded", {"--audio-pins", "x.Nope"}, 1, "--audio-pins: x.Nope is not recorded (recorded: x.Active"},
    {"list pin", {"--audio-pins", "x.Active"}, 1, "x.Active is not a sample pin"},
    {"bits", {"--bits", "12"}, 2, "--bits"},
};

class BadAudioOptions : public ::testing::TestWithParam<BadAudio> {};

TEST_P(BadAudioOptions, AreRefusedAndWriteNothing) {
  const BadAudio& c = GetParam();
  TempFolder folder;
  cli_test::writeText(folder.path("p.json"), cli_test::withPlugins(kPatch));
  std::vector<std::string> args{"render", "-q", folder.path("p.json"), "--audio", folder.path("a.wav")};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const auto run = cli_test::runCli(args);
  EXPECT_EQ(run.code, c.code);
  EXPECT_NE(run.err.find(c.fragment), std::string::npos) << run.err;
  // The patch must be the only file left, so neither a.wav nor the patch's own rec.wav may have
  // been started.
  EXPECT_EQ(cli_test::filesIn(folder.path()), std::vector<std::string>{"p.json"});
}

// The case names contain spaces, which a test name may not have, so caseName replaces them.
INSTANTIATE_TEST_SUITE_P(Table, BadAudioOptions, ::testing::ValuesIn(kBadAudio),
                         [](const auto& info) { return cli_test::caseName(info.param.name); });

TEST(Renders, AreTheSameByteForByte) {
  TempFolder folder;
  cli_test::writeText(folder.path("p.json"), cli_test::withPlugins(kPatch));
  const std::vector<std::string> outputs{"rec.wav", "rec.wav.json", "a16.wav", "a32.wav", "rec.csv"};
  auto render = [&](const std::string& into) {
    const auto run = cli_test::runCli({"render", "-q", folder.path("p.json"), "--wav", folder.path(into + "/rec.wav"),
                                       "--audio", folder.path(into + "/a32.wav"), "--bits", "32"});
    const auto pcm = cli_test::runCli({"render", "-q", folder.path("p.json"), "--wav", folder.path(into + "/x.wav"),
                                       "--csv", folder.path(into + "/rec.csv"), "--audio", folder.path(into + "/a16.wav")});
    ASSERT_EQ(run.code + pcm.code, 0) << run.err << pcm.err;
  };
  render("first");
  // Time stamps count seconds: the second render starts once the clock has
  // passed into another second.
  const std::time_t first_ended = std::time(nullptr);
  while (std::time(nullptr) == first_ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  render("second");
  for (const auto& name : outputs) {
    const std::string first = cli_test::readText(folder.path("first/" + name));
    ASSERT_FALSE(first.empty()) << name;
    // The side file names the patch, which both renders share.
    EXPECT_EQ(first, cli_test::readText(folder.path("second/" + name))) << name;
  }
}

}  // namespace
