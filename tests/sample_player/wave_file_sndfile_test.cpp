// WaveFile's frames against libsndfile's on valid files of every layout the
// reader accepts. The two scale differently (libsndfile by 1/32768 and
// 1/8388608), so both are turned back into the stored integers.
#include "wave_file.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/temp_folder.h"
#include "fixtures/wav_builder.h"

using namespace fixtures;

namespace {

struct Layout {
  const char* name;
  uint16_t channels;
  uint16_t bits;
  uint32_t format_size;  // 16, 18, or 40 for the extensible layout
  uint32_t sample_rate;
  int32_t frames;
};

std::ostream& operator<<(std::ostream& out, const Layout& c) { return out << c.name; }

// The mono 24-bit layouts all have an odd number of frames, so their data chunks are odd too (3001
// * 3 = 9003 bytes) and a pad byte precedes the sampler chunk.
constexpr Layout kLayouts[] = {
    {"mono16", 1, 16, 16, 44100, 3001},
    {"stereo16", 2, 16, 16, 48000, 3001},
    {"stereo16_18_byte_format", 2, 16, 18, 22050, 2048},
    {"mono24", 1, 24, 16, 96000, 3001},
    {"stereo24", 2, 24, 16, 44100, 3001},
    {"mono24_18_byte_format", 1, 24, 18, 8000, 1},
    {"extensible_mono16", 1, 16, 40, 32000, 1500},
    {"extensible_stereo16", 2, 16, 40, 44100, 1500},
    {"extensible_mono24", 1, 24, 40, 192000, 1025},
    {"extensible_stereo24", 2, 24, 40, 88200, 4097},
};

std::vector<int32_t> randomSamples(size_t count, int bits, uint32_t state) {
  std::vector<int32_t> samples = {-(1 << (bits - 1)), (1 << (bits - 1)) - 1};
  while (samples.size() < count) {
    state = state * 1664525u + 1013904223u;
    // Keeps the top bits of the state and centres them on zero: for 16 bits, 0..65535 becomes
    // -32768..32767. The same state gives the same samples on each run.
    samples.push_back(static_cast<int32_t>(state >> (32 - bits)) - (1 << (bits - 1)));
  }
  // Cuts the two extremes when fewer are wanted: the one-frame mono layout keeps just the lowest
  // value.
  samples.resize(count);
  return samples;
}

class SndfileCrossCheck : public ::testing::TestWithParam<Layout> {};

TEST_P(SndfileCrossCheck, SameFramesAsLibsndfile) {
  const Layout& c = GetParam();
  const size_t count = size_t(c.frames) * c.channels;
  const std::vector<int32_t> samples = randomSamples(count, c.bits, c.sample_rate);

  Format f;
  f.channels = c.channels;
  f.bits = c.bits;
  f.sample_rate = c.sample_rate;
  // Reaches the file only in the 40-byte layout; shorter format bodies end before the mask.
  f.channel_mask = c.channels == 1 ? 0x4 : 0x3;
  WavBuilder builder;
  // A 5-byte body takes a pad byte, so both readers must step over 8 + 5 + 1 = 14 bytes to find
  // the format chunk.
  builder.chunk("LIST", {'I', 'N', 'F', 'O', 'x'});
  if (c.format_size == 40) builder.extensible(f); else builder.format(f, c.format_size);
  builder.data(c.bits == 16 ? pcm16(samples) : pcm24(samples)).sampler({{0, 0, 1, c.frames - 1}});

  // Declared before wave and so destroyed after it: the file is not removed while the reader
  // object still exists.
  TempFolder folder;
  const std::string path = folder.write(std::string(c.name) + ".wav", builder.bytes());

  // libsndfile wants the format field zeroed before a file is opened for reading.
  SF_INFO info = {};
  SNDFILE* reference = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(reference, nullptr) << c.name << ": " << sf_strerror(nullptr);
  std::vector<float> expected(count);
  ASSERT_EQ(sf_readf_float(reference, expected.data(), c.frames), c.frames) << c.name;
  sf_close(reference);

  WaveFile wave;
  ASSERT_EQ(wave.Open(path.c_str()), WAV_OK) << c.name;
  EXPECT_EQ(wave.FrameCount(), info.frames) << c.name;
  EXPECT_EQ(wave.SampleRate(), info.samplerate) << c.name;
  EXPECT_EQ(c.channels, info.channels) << c.name;

  const double ours_scale = c.bits == 16 ? WaveFile::kScale16 : WaveFile::kScale24;
  const double their_full_scale = c.bits == 16 ? 32768.0 : 8388608.0;
  std::vector<float> left(WaveFile::kMaxReadFrames), right(WaveFile::kMaxReadFrames);
  int32_t frame = 0;
  while (frame < c.frames) {
    const int32_t got = wave.ReadFrames(left.data(), right.data(), WaveFile::kMaxReadFrames);
    // Without this a read that returns 0 early would keep the loop running forever.
    ASSERT_GT(got, 0) << c.name << " at frame " << frame;
    for (int32_t k = 0; k < got; ++k) {
      const size_t at = size_t(frame + k) * c.channels;
      const long their_left = std::lround(expected[at] * their_full_scale);
      // For mono the index is the same as the left one, so the reader must put the single channel
      // into both arrays; for stereo it is the next sample.
      const long their_right = std::lround(expected[at + c.channels - 1] * their_full_scale);
      ASSERT_EQ(std::lround(left[k] / ours_scale), their_left) << c.name << " frame " << frame + k;
      ASSERT_EQ(std::lround(right[k] / ours_scale), their_right) << c.name << " frame " << frame + k;
      // Ties both readers to the integers that were written; otherwise they could agree with each
      // other on a wrongly encoded file.
      ASSERT_EQ(their_left, samples[at]) << c.name << " frame " << frame + k;
    }
    frame += got;
  }
  EXPECT_EQ(frame, c.frames) << c.name;
  EXPECT_EQ(wave.ReadFrames(left.data(), right.data(), WaveFile::kMaxReadFrames), 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Layouts, SndfileCrossCheck, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
