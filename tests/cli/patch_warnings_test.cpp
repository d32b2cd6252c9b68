// Warnings on standard error for what a patch may hold but is likely a
// mistake, and --strict, which refuses the render for them.
#include <gtest/gtest.h>
#include <sndfile.h>

#include "cli_fixture.h"
#include "fixtures/temp_folder.h"

namespace {

using fixtures::TempFolder;

// Writes 100 mono frames, each at a quarter of full scale; libsndfile converts the floats to the
// sample type named in format. It returns void because gtest's ASSERT macros need that, and a
// failed ASSERT_NE leaves this helper, not the SetUp that called it.
void writeSound(const std::string& path, int rate, int format) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << path;
  std::vector<float> samples(100, 0.25f);
  sf_writef_float(f, samples.data(), 100);
  sf_close(f);
}

struct WarningCase {
  const char* name;
  const char* pins;      // the pins of instance "p" (a sample player) or "x" (a delay)
  const char* fragment;  // of the warning; "" when none is due
};

// SetUp tells the two kinds of case apart by the character after the first quote of pins, so a new
// entry must open with "p" or "x" as its instance. Under --strict the count in the message is
// checked too, so an entry with a fragment must cause exactly one warning.
const WarningCase kCases[] = {
    {"list value outside its list", R"("x": {"plugin": "d", "pins": {"Active": 7}})",
     "/instances/x/pins/Active: warning: x.Active: 7 is no item of its list (\"OFF\" 0, \"ON\" 1)"},
    {"sample file missing", R"("p": {"plugin": "s", "pins": {"Wave File in": "none.wav"}})",
     "warning: p.Wave File in: the sample file "},
    {"sample file not a WAVE file", R"("p": {"plugin": "s", "pins": {"Wave File in": "text.wav"}})",
     "text.wav is unreadable or not a WAVE file"},
    {"sample file in float", R"("p": {"plugin": "s", "pins": {"Wave File in": "float.wav"}})",
     "float.wav is not a 16-bit or 24-bit PCM WAVE file"},
    {"sample file at another rate", R"("p": {"plugin": "s", "pins": {"Wave File in": "slow.wav"}})",
     "slow.wav is at 22050 Hz, the patch at 44100 Hz; the player resamples it"},
    {"stream at another rate", R"("x": {"plugin": "d", "pins": {"Signal In": {"stream": "wav", "file": "slow.wav"}}})",
     "/instances/x/pins/Signal In: warning: "},
    {"good sample file", R"("p": {"plugin": "s", "pins": {"Wave File in": "good.wav"}})", ""},
    {"list value of an item", R"("x": {"plugin": "d", "pins": {"Active": 1}})", ""},
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WarningCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

class PatchWarnings : public ::testing::TestWithParam<WarningCase> {
 protected:
  // gtest builds a fresh fixture for each test, so the sounds and the patch are written anew and
  // an o.wav from one test cannot satisfy another.
  void SetUp() override {
    writeSound(folder.path("good.wav"), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    writeSound(folder.path("slow.wav"), 22050, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    writeSound(folder.path("float.wav"), 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    cli_test::writeText(folder.path("text.wav"), "no sound in here");
    // Both plugins are declared though the case makes an instance of one. The recorded pin must
    // belong to that instance: pins[0] is a quote and pins[1] the instance's letter, so a text
    // starting "p" records p.Output L and one starting "x" records x.Out.
    cli_test::writeText(folder.path("p.json"), std::string(R"({"length": 500, "plugins": {"d": ")") +
                                                   PLUGIN_UNIT_DELAY + R"(", "s": ")" + PLUGIN_SAMPLE_PLAYER +
                                                   R"("}, "instances": {)" + GetParam().pins +
                                                   R"(}, "record": [")" + (GetParam().pins[1] == 'p' ? "p.Output L" : "x.Out") +
                                                   R"("], "output": {"wav": "o.wav"}})");
  }
  TempFolder folder;
};

TEST_P(PatchWarnings, GoToStandardErrorAndTheRenderGoesOn) {
  const WarningCase& c = GetParam();
  // -q stays on although standard error is examined: it must not hide warnings.
  const auto run = cli_test::runCli({"render", "-q", folder.path("p.json")});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(cli_test::exists(folder.path("o.wav")));
  // An empty fragment means that no warning is due, and then standard error must be wholly empty,
  // so a stray message fails the case as well.
  if (*c.fragment) EXPECT_NE(run.err.find(c.fragment), std::string::npos) << run.err;
  else EXPECT_EQ(run.err, "");
}

TEST_P(PatchWarnings, StrictRefusesTheRender) {
  const WarningCase& c = GetParam();
  const auto run = cli_test::runCli({"render", "-q", "--strict", folder.path("p.json")});
  // Cases without a warning must render under --strict just as they do without it.
  if (!*c.fragment) {
    EXPECT_EQ(run.code, 0) << run.err;
    return;
  }
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find(": error: "), std::string::npos) << run.err;
  // The number is part of the text, so a patch that raised a second warning would fail here.
  EXPECT_NE(run.err.find("not rendered: 1 warning(s), which --strict makes errors"), std::string::npos) << run.err;
  EXPECT_FALSE(cli_test::exists(folder.path("o.wav")));
}

// gtest accepts letters, digits and underscores in a test name and wants each name once, hence the
// pass through caseName for names written with blanks.
INSTANTIATE_TEST_SUITE_P(Table, PatchWarnings, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return cli_test::caseName(info.param.name); });

}  // namespace
