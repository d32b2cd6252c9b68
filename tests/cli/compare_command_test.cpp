// compare: the figures of a null test on made files, and its exit codes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>

#include "cli_fixture.h"
#include "compare_command.h"
#include "fixtures/temp_folder.h"

namespace {

using fixtures::TempFolder;
using ::testing::MatchesRegex;

// At 1000 frames a second one frame lasts a millisecond, so the seconds expected in the tables
// follow from the frame: 250 is 0.25 and 10 is 0.01.
constexpr int kRate = 1000;
constexpr int kFrames = 600;

// Two channels: a sine on channel 0, a ramp on channel 1; change is added
// to channel 1 from frame `from` on.
void writeMade(const std::string& path, float change = 0.0f, int from = kFrames, int frames = kFrames) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 2;
  // Float samples are stored without rounding to integer steps, so a change of 0.001 keeps its
  // size and a NaN can be written at all.
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  // A fatal assertion leaves only this helper; the calling test goes on and then fails on the
  // missing file.
  ASSERT_NE(f, nullptr);
  std::vector<float> frames_data;
  for (int k = 0; k < frames; ++k) {
    frames_data.push_back(0.5f * std::sin(0.05f * static_cast<float>(k)));
    // With the default `from` of kFrames no frame of a 600-frame file is changed, so two default
    // calls write equal samples.
    frames_data.push_back(static_cast<float>(k) / kFrames + (k >= from ? change : 0.0f));
  }
  // The count is in frames, not floats: 600 frames take 1200 values from the vector.
  sf_writef_float(f, frames_data.data(), frames);
  sf_close(f);
}

// The line of the table for a channel, without the run of spaces.
std::string rowOf(const std::string& out, const std::string& channel) {
  const size_t at = out.find(channel);
  // If no newline follows, the length is very large and substr cuts it at the end of the text.
  return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

TEST(Compare, SameFilesMatch) {
  TempFolder folder;
  writeMade(folder.path("a.wav"));
  writeMade(folder.path("b.wav"));
  const auto run = cli_test::runCli({"compare", folder.path("a.wav"), folder.path("b.wav")});
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  // MatchesRegex must match the whole row, so extra columns fail too. A largest difference of 0
  // has no finite level in decibels, hence -inf, and the two dashes stand where a frame and a time
  // would be.
  EXPECT_THAT(rowOf(run.out, "channel 1"), MatchesRegex("channel 1 +0 +-inf +- +-"));
  EXPECT_NE(run.out.find("match within the tolerance"), std::string::npos);
}

TEST(Compare, ADifferenceIsMeasuredAndPlaced) {
  TempFolder folder;
  writeMade(folder.path("a.wav"));
  writeMade(folder.path("b.wav"), 0.001f, 250);
  const auto run = cli_test::runCli({"compare", folder.path("a.wav"), folder.path("b.wav")});
  EXPECT_EQ(run.code, 1) << run.out << run.err;
  EXPECT_THAT(rowOf(run.out, "channel 0"), MatchesRegex("channel 0 +0 +-inf +- +-"));
  EXPECT_THAT(rowOf(run.out, "channel 1"), MatchesRegex("channel 1 +0.00(0999|1)[0-9]* +-60.0 +250 +0.25"));
  EXPECT_NE(run.out.find("differ beyond the tolerance"), std::string::npos);
  const auto figures = cli::compareFiles(folder.path("a.wav"), folder.path("b.wav"), 0.0);
  EXPECT_NEAR(figures[1].largest, 0.001, 1e-6);
  EXPECT_EQ(figures[1].first_beyond, 250);
  EXPECT_FALSE(figures[0].first_beyond);
}

struct ToleranceCase {
  const char* tolerance;
  int code;
};

class Tolerance : public ::testing::TestWithParam<ToleranceCase> {};

TEST_P(Tolerance, DecidesTheExitCode) {
  TempFolder folder;
  writeMade(folder.path("a.wav"));
  writeMade(folder.path("b.wav"), 0.001f, 250);
  const auto run = cli_test::runCli({"compare", folder.path("a.wav"), folder.path("b.wav"), "--tolerance",
                                     GetParam().tolerance});
  EXPECT_EQ(run.code, GetParam().code) << run.out << run.err;
}

// The files differ by 0.001. -50dB is about 0.00316, which lets that pass, and -70dB is about
// 0.000316, which does not. A negative plain number and a word are refused with 2, apart from the
// 1 of a real difference.
INSTANTIATE_TEST_SUITE_P(Table, Tolerance,
                         ::testing::Values(ToleranceCase{"0.01", 0}, ToleranceCase{"0.0005", 1},
                                           ToleranceCase{"-50dB", 0}, ToleranceCase{"-70dB", 1},
                                           ToleranceCase{"-0.5", 2}, ToleranceCase{"loose", 2}),
                         [](const auto& info) { return cli_test::caseName(info.param.tolerance); });

TEST(Compare, NotANumberAgainstANumberIsADifference) {
  TempFolder folder;
  writeMade(folder.path("a.wav"));
  // Comparisons with NaN are false, so a plain "difference > tolerance" would overlook these
  // frames. The wide tolerance of 1 shows that they count as an infinite difference.
  writeMade(folder.path("b.wav"), NAN, 10);
  const auto run = cli_test::runCli({"compare", folder.path("a.wav"), folder.path("b.wav"), "--tolerance", "1"});
  EXPECT_EQ(run.code, 1) << run.out;
  EXPECT_THAT(rowOf(run.out, "channel 1"), MatchesRegex("channel 1 +inf +inf +10 +0.01"));
}

TEST(Compare, FilesOfAnotherShapeAreRefused) {
  TempFolder folder;
  writeMade(folder.path("a.wav"));
  // The first 500 frames equal those of a.wav, so the length is all that differs.
  writeMade(folder.path("short.wav"), 0.0f, kFrames, 500);
  auto run = cli_test::runCli({"compare", folder.path("a.wav"), folder.path("short.wav")});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("the lengths differ"), std::string::npos) << run.err;
  run = cli_test::runCli({"compare", folder.path("a.wav"), folder.path("none.wav")});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("none.wav: cannot read"), std::string::npos) << run.err;
}

}  // namespace
