// A sample file the player cannot play is warned of like a missing one, and
// a file it plays is not: each file below, built byte by byte, is rendered
// through the player, and the warning must come exactly when the player
// stays silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "cli_fixture.h"
#include "fixtures/temp_folder.h"
#include "fixtures/wav_builder.h"

namespace {

using fixtures::Bytes;
using fixtures::Format;
using fixtures::TempFolder;
using fixtures::WavBuilder;

// Builds WAV files in memory, renders each through the sample player and compares what is heard
// with what the command line reports. kCases pairs each file with whether it plays, and the
// fixture writes the file and a patch using it to a fresh folder before each test. One test then
// checks that sound and warning exclude each other, the other that --strict turns the warning into
// a refusal. The last test stands outside the table, since there the path is at fault and not the
// file.
constexpr int kFrames = 2000;

// A steady level the player's output shows whenever it plays.
Bytes samples(int channels, int bits) {
  // Both depths get the same loudness: 8000 of 32768 in 16 bits equals 8000 << 8 = 2048000 of
  // 8388608 in 24 bits. The level is never 0, so silence in the output cannot come from the data.
  std::vector<int32_t> values(static_cast<size_t>(kFrames * channels), bits == 24 ? 8000 << 8 : 8000);
  return bits == 24 ? fixtures::pcm24(values) : fixtures::pcm16(values);
}

// Sets only what the cases vary most. The other fields keep Format's defaults, which single cases
// overwrite to break one property at a time.
Format format(uint16_t channels, uint16_t bits, uint16_t tag = fixtures::kTagPcm) {
  Format f;
  f.tag = tag;
  f.channels = channels;
  f.bits = bits;
  return f;
}

// Any depth but 24 gets 16-bit data, so cases of other depths supply their own.
Bytes plain(uint16_t channels, uint16_t bits) {
  return WavBuilder().format(format(channels, bits)).data(samples(channels, bits == 24 ? 24 : 16)).bytes();
}

struct FileCase {
  const char* name;
  // Called in SetUp, so the bytes are built when a test runs and not when the table is.
  std::function<Bytes()> file;
  // Stands for two expectations at once: sound in the output, and no warning.
  bool plays;
};

// The cuts count the bytes kept. The RIFF header takes 12, and a 16-byte format chunk with its own
// header 24 more, so 11 ends in the first, 24 in the second and 36 just before the data. A cut at
// 2000 leaves 1956 bytes after the 44 of headers, or 978 frames, enough for the 500 samples
// rendered.
const FileCase kCases[] = {
    {"16-bit mono", [] { return plain(1, 16); }, true},
    {"24-bit stereo, 18-byte format chunk",
     [] { return WavBuilder().format(format(2, 24), 18).data(samples(2, 24)).bytes(); }, true},
    {"24-bit stereo extensible", [] { return WavBuilder().extensible(format(2, 24)).data(samples(2, 24)).bytes(); }, true},
    {"odd chunk before the data",
     [] { return WavBuilder().format(format(1, 16)).chunk("junk", Bytes(5, 7)).data(samples(1, 16)).bytes(); }, true},
    {"data cut short inside the data chunk", [] { return WavBuilder().format(format(1, 16)).data(samples(1, 16)).truncated(2000); }, true},
    {"three channels", [] { return plain(3, 16); }, false},
    {"eight channels", [] { return plain(8, 16); }, false},
    {"8-bit", [] { return WavBuilder().format(format(1, 8)).data(Bytes(kFrames, 200)).bytes(); }, false},
    {"32-bit integer", [] { return WavBuilder().format(format(1, 32)).data(samples(2, 16)).bytes(); }, false},
    {"32-bit float", [] { return WavBuilder().format(format(1, 32, fixtures::kTagFloat)).data(samples(2, 16)).bytes(); }, false},
    {"ADPCM", [] { return WavBuilder().format(format(1, 16, fixtures::kTagAdpcm)).data(samples(1, 16)).bytes(); }, false},
    {"extensible 24 bits in 32-bit containers",
     [] {
       // The bits field is the width of the container, valid_bits the part of it in use; the 24
       // valid bits do not help, as the container decides. samples(2, 16) gives 2000 * 2 * 2 =
       // 8000 bytes, which is 2000 mono frames of 32 bits.
       Format f = format(1, 32);
       f.valid_bits = 24;
       return WavBuilder().extensible(f).data(samples(2, 16)).bytes();
     },
     false},
    {"extensible float", [] {
       // In the extensible form the tag no longer tells the coding; the sub-format does, so float
       // is set there.
       Format f = format(1, 32);
       f.sub_format = fixtures::kFloatGuid;
       return WavBuilder().extensible(f).data(samples(2, 16)).bytes();
     },
     false},
    {"block alignment that is no frame", [] {
       // A 16-bit mono frame takes 2 bytes, so 3 contradicts the other fields.
       Format f = format(1, 16);
       f.block_align = 3;
       return WavBuilder().format(f).data(samples(1, 16)).bytes();
     },
     false},
    {"rate 0", [] {
       // All else matches the 16-bit mono file that plays, so the rate alone silences the player.
       Format f = format(1, 16);
       f.sample_rate = 0;
       return WavBuilder().format(f).data(samples(1, 16)).bytes();
     },
     false},
    {"data before the format", [] { return WavBuilder().data(samples(1, 16)).format(format(1, 16)).bytes(); }, false},
    {"empty data chunk", [] { return WavBuilder().format(format(1, 16)).data({}).bytes(); }, false},
    {"no data chunk", [] { return WavBuilder().format(format(1, 16)).chunk("LIST", Bytes(8, 0)).bytes(); }, false},
    {"cut inside the RIFF header", [] { return WavBuilder().format(format(1, 16)).data(samples(1, 16)).truncated(11); }, false},
    {"cut inside the format chunk", [] { return WavBuilder().format(format(1, 16)).data(samples(1, 16)).truncated(24); }, false},
    {"cut before the data chunk", [] { return WavBuilder().format(format(1, 16)).data(samples(1, 16)).truncated(36); }, false},
    {"form type AVI", [] { return WavBuilder().riffHeader("RIFF", "AVI ").format(format(1, 16)).data(samples(1, 16)).bytes(); }, false},
};

// The case holds a std::function, of which a dump of bytes would tell a reader nothing.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class SampleFileWarnings : public ::testing::TestWithParam<FileCase> {
 protected:
  void SetUp() override {
    const Bytes bytes = GetParam().file();
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the program opens it.
    std::ofstream(folder.path("s.wav"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Gate is held at 10 from the first sample, so no event is needed to start the player. Only
    // the left output is recorded, hence the single channel the tests expect.
    cli_test::writeText(folder.path("p.json"), std::string(R"({"length": 500, "plugins": {"s": ")") +
                                                   PLUGIN_SAMPLE_PLAYER +
                                                   R"("}, "instances": {"p": {"plugin": "s", "pins": )" +
                                                   R"({"Wave File in": "s.wav", "Gate": 10}}}, )" +
                                                   R"("record": ["p.Output L"], "output": {"wav": "o.wav"}})");
  }
  TempFolder folder;
};

TEST_P(SampleFileWarnings, ComeExactlyWhenThePlayerStaysSilent) {
  const FileCase& c = GetParam();
  const auto run = cli_test::runCli({"render", "-q", folder.path("p.json")});
  // Without --strict a file that cannot be played is no failure: the render ends with 0 in both
  // kinds of case.
  ASSERT_EQ(run.code, 0) << run.err;
  const auto wav = cli_test::readWav(folder.path("o.wav"));
  ASSERT_EQ(wav.samples.size(), 1u);
  const auto& out = wav.samples[0];
  ASSERT_EQ(out.size(), 500u);
  // One sample that is not zero counts as playing, so a late start or a fade in the player does
  // not matter.
  const auto heard = std::count_if(out.begin(), out.end(), [](float v) { return v != 0.0f; });
  EXPECT_EQ(heard > 0, c.plays) << heard << " of 500 samples not silent";
  const bool warned = run.err.find("/instances/p/pins/Wave File in: warning: p.Wave File in: ") != std::string::npos &&
                      run.err.find("the player stays silent") != std::string::npos;
  // Checked both ways: a silent file without a warning fails, and so does a warning for a file
  // that plays.
  EXPECT_EQ(warned, !c.plays) << run.err;
  if (c.plays) {
    // Stricter than the search above: it also catches messages worded differently.
    EXPECT_EQ(run.err, "");
  }
}

TEST_P(SampleFileWarnings, StrictRefusesWhatThePlayerCannotPlay) {
  const FileCase& c = GetParam();
  const auto run = cli_test::runCli({"render", "-q", "--strict", folder.path("p.json")});
  EXPECT_EQ(run.code, c.plays ? 0 : 1) << run.err;
  // The refusal comes without an output file, while a file that plays is rendered under --strict
  // as usual.
  EXPECT_EQ(cli_test::exists(folder.path("o.wav")), c.plays);
  if (!c.plays) {
    EXPECT_NE(run.err.find("/instances/p/pins/Wave File in: error: "), std::string::npos) << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SampleFileWarnings, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return cli_test::caseName(info.param.name); });

// The player takes paths of up to 299 characters; a longer one is cut and
// names another file.
TEST(SampleFileWarnings, APathTooLongForThePlayer) {
  TempFolder folder;
  std::string name(240, 'n');
  name += ".wav";
  // This content plays in the table above, and the file does exist, so the silence below comes
  // from the path alone. The name has 244 characters, within the 255 that common file systems
  // allow.
  const Bytes bytes = plain(1, 16);
  std::ofstream(folder.path(name), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The file reached through enough "./" steps to pass the player's limit.
  std::string steps;
  while (folder.path("").size() + steps.size() + name.size() < 310) steps += "./";
  // The joined path now has at least 310 characters. With a folder part of 20, 46 characters of
  // "./" are added; the patch then holds only 290, so the limit is passed only together with the
  // folder.
  cli_test::writeText(folder.path("p.json"), std::string(R"({"length": 500, "plugins": {"s": ")") +
                                                 PLUGIN_SAMPLE_PLAYER +
                                                 R"("}, "instances": {"p": {"plugin": "s", "pins": )" +
                                                 R"({"Wave File in": ")" + steps + name + R"(", "Gate": 10}}}, )" +
                                                 R"("record": ["p.Output L"], "output": {"wav": "o.wav"}})");
  const auto run = cli_test::runCli({"render", "-q", folder.path("p.json")});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.err.find("characters long, more than the 299 the player takes"), std::string::npos) << run.err;
  const auto wav = cli_test::readWav(folder.path("o.wav"));
  ASSERT_EQ(wav.samples.size(), 1u);
  EXPECT_EQ(std::count(wav.samples[0].begin(), wav.samples[0].end(), 0.0f), 500);
}

}  // namespace
