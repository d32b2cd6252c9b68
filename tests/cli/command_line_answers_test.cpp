// What plughost answers to the command lines a user writes: an override
// that is no override, a number no pin takes, options before the patch, a
// plot's times in seconds, a render's side file that repeats it, and the
// clipping of a 16-bit audio file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli_fixture.h"
#include "fixtures/temp_folder.h"

namespace {

using fixtures::TempFolder;

// A delay fed 12 V, -15 V, 5 V, 10 V and then 0 V: two samples beyond full scale.
const char* kPatch = R"({"sample_rate": 1000, "length": 1000, "plugins": {"d": "@DELAY@"},
  "instances": {"x": {"plugin": "d", "pins": {"Signal In": {"stream": "samples", "values": [12, -15, 5, 10, 0]}}}},
  "record": ["x.Out", "x.Signal In"]})";

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override { cli_test::writeText(patch, cli_test::withPlugins(kPatch)); }
  cli_test::Run render(std::vector<std::string> args) {
    args.insert(args.begin(), {"render", "-q"});
    return cli_test::runCli(args);
  }
  TempFolder folder;
  const std::string patch = folder.path("p.json");
  const std::string wav = folder.path("o.wav");
};

TEST_F(CommandLine, AnOverrideWithoutAValueIsACommandLineError) {
  for (const auto& args : std::vector<std::vector<std::string>>{{patch, "--set", "x.Active", "--wav", wav},
                                                                {"--set", "x.Active", patch, "--wav", wav}}) {
    const auto run = render(args);
    EXPECT_EQ(run.code, 2) << run.err;
    EXPECT_NE(run.err.find("x.Active: write INSTANCE.PIN=VALUE"), std::string::npos) << run.err;
    EXPECT_FALSE(cli_test::exists(wav));
  }
}

TEST_F(CommandLine, ANumberBeyondADoubleIsRefusedAsInAPatchFile) {
  const auto run = render({patch, "--set", "x.Signal In=1e400", "--wav", wav});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("--set x.Signal In=1e400: the number is too large: beyond the float range"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(cli_test::exists(wav));

  cli_test::writeText(folder.path("big.json"),
                      cli_test::withPlugins(R"({"length": 64, "plugins": {"d": "@DELAY@"},
                        "instances": {"x": {"plugin": "d", "pins": {"Signal In": 1e400}}}, "record": ["x.Out"]})"));
  const auto file = render({folder.path("big.json"), "--wav", wav});
  EXPECT_EQ(file.code, 1);
  EXPECT_NE(file.err.find("/instances/x/pins/Signal In: the number is too large: beyond the float range"),
            std::string::npos)
      << file.err;
}

TEST_F(CommandLine, OptionsBeforeThePatchTakeOneArgumentEach) {
  const std::string audio = folder.path("a.wav");
  const auto run = render({"--audio", audio, "--audio-pins", "x.Signal In", "--set", "x.Active=ON", patch, "--wav", wav});
  ASSERT_EQ(run.code, 0) << run.err;
  ASSERT_TRUE(cli_test::exists(audio));
  const auto out = cli_test::readWav(wav);
  ASSERT_EQ(out.samples.size(), 2u);
  // On (the patch leaves it off, silent), the delay passes its input a sample late.
  EXPECT_EQ(out.samples[0][0], 0.0f);
  EXPECT_EQ(out.samples[0][1], out.samples[1][0]);
  EXPECT_FLOAT_EQ(out.samples[0][1], 1.2f);
}

TEST_F(CommandLine, TheSideFileRepeatsTheRender) {
  const std::vector<std::string> overrides{"--set", "x.Active=ON", "--rate", "48000", "--block", "7",
                                           "--length", "0.01"};
  std::vector<std::string> args{patch, "--wav", wav};
  args.insert(args.end(), overrides.begin(), overrides.end());
  ASSERT_EQ(render(args).code, 0);
  const auto info = nlohmann::json::parse(cli_test::readText(wav + ".json"));
  EXPECT_EQ(info.at("overrides").get<std::vector<std::string>>(), overrides);
  EXPECT_EQ(info.at("block_size"), 7);
  EXPECT_EQ(info.at("frames"), 480);

  std::vector<std::string> again{info.at("patch").get<std::string>(), "--wav", folder.path("again.wav")};
  for (const auto& a : info.at("overrides")) again.push_back(a.get<std::string>());
  ASSERT_EQ(render(again).code, 0);
  EXPECT_EQ(cli_test::readText(folder.path("again.wav")), cli_test::readText(wav));
  // Without them the render differs: the overrides were what made it.
  ASSERT_EQ(render({patch, "--wav", folder.path("plain.wav")}).code, 0);
  EXPECT_NE(cli_test::readText(folder.path("plain.wav")), cli_test::readText(wav));
  EXPECT_EQ(nlohmann::json::parse(cli_test::readText(folder.path("plain.wav.json"))).at("overrides"),
            nlohmann::json::array());
}

TEST_F(CommandLine, PcmAudioSaysHowManySamplesClipped) {
  struct Case {
    const char* bits;
    const char* report;  // "" when none is due
  };
  for (const Case& c : {Case{"16", "2 of 1000 samples lay beyond full scale (10 V) and were clipped"},
                        Case{"24", "2 of 1000 samples lay beyond full scale (10 V) and were clipped"},
                        Case{"32", ""}}) {
    const std::string audio = folder.path(std::string("a") + c.bits + ".wav");
    const auto run = render({patch, "--wav", wav, "--audio", audio, "--audio-pins", "x.Signal In", "--bits", c.bits});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, *c.report ? audio + ": " + c.report + "\n" : std::string()) << c.bits;
  }
  // Within full scale: no word.
  const auto quiet = render({patch, "--wav", wav, "--audio", folder.path("q.wav"), "--audio-pins", "x.Signal In",
                             "--set", "x.Signal In=-10"});
  ASSERT_EQ(quiet.code, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
}

TEST_F(CommandLine, PlotTimesWithADecimalPointAreSeconds) {
  ASSERT_EQ(render({patch, "--wav", wav}).code, 0);
  // 0.49 s is frame 490 at 1000 Hz, so nothing lies between it and frame 490.
  const auto run = cli_test::runCli({"plot", wav, "-o", folder.path("p.png"), "--from", "0.49", "--to", "490"});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("nothing to plot between frame 490 and frame 490"), std::string::npos) << run.err;
  const auto shown = cli_test::runCli({"plot", wav, "-o", folder.path("p.png"), "--from", "0.49", "--to", ".5"});
  EXPECT_EQ(shown.code, 0) << shown.err;
  EXPECT_TRUE(cli_test::exists(folder.path("p.png")));
  // --length reads them so too.
  ASSERT_EQ(render({patch, "--wav", wav, "--length", "0.25"}).code, 0);
  EXPECT_EQ(cli_test::readWav(wav).samples[0].size(), 250u);
}

}  // namespace
