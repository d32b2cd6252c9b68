// WaveFile against small files made byte by byte: which files open, which
// frames come back, and that no file makes a read write past the caller's
// arrays.
#include "wave_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/sample_scale.h"
#include "fixtures/temp_folder.h"
#include "fixtures/wav_builder.h"

using namespace fixtures;

namespace {

// Created on first use and shared by the tests of this program, then deleted with its files at
// exit. Files that tests leave behind therefore need no cleanup of their own.
const TempFolder& folder() {
  static const TempFolder instance;
  return instance;
}

// The running number gives each fixture its own file, so no test overwrites a file another one
// still has open. The plain int relies on the tests running on one thread.
std::string writeFixture(const Bytes& bytes) {
  static int count = 0;
  return folder().write("fixture-" + std::to_string(count++) + ".wav", bytes);
}

// Returns the reader even when Open fails, so that a test can check how a failed reader behaves;
// callers must look at result before they expect frames.
std::unique_ptr<WaveFile> openBytes(const Bytes& bytes, WaveOpenResult* result) {
  auto wave = std::make_unique<WaveFile>();
  *result = wave->Open(writeFixture(bytes).c_str());
  return wave;
}


// Leaves block_align, byte rate and valid bits at 0, so formatBody fills in matching values. A
// case that wants a mismatch sets that one field afterwards.
Format pcm(uint16_t channels, uint16_t bits) {
  Format f;
  f.channels = channels;
  f.bits = bits;
  return f;
}

// The value tells both frame and channel: frame 3 holds 3 on the left and -3 on the right, so a
// shifted or swapped read shows up at once. Holds for up to 32768 frames, the 16-bit range.
Bytes stereo16(int frames) {
  std::vector<int32_t> samples;
  for (int i = 0; i < frames; ++i) {
    samples.push_back(i);
    samples.push_back(-i);
  }
  return pcm16(samples);
}

// Deterministic samples over the whole range of the width, extremes first.
std::vector<int32_t> testSamples(size_t count, int bits) {
  const int32_t lowest = -(1 << (bits - 1));
  const int32_t highest = (1 << (bits - 1)) - 1;
  // In stereo these pair up as frames, so the first frame has the lowest value on the left and the
  // highest on the right.
  std::vector<int32_t> samples = {lowest, highest, 0, -1, 1, lowest + 1};
  // The width goes into the seed, so the 16-bit and 24-bit sequences differ while each stays the
  // same from run to run.
  uint32_t state = 12345u + static_cast<uint32_t>(bits);
  while (samples.size() < count) {
    state = state * 1664525u + 1013904223u;
    // The shift leaves as many top bits as the sample is wide, and adding lowest moves them to the
    // signed range: for 24 bits, 0..16777215 becomes -8388608..8388607.
    samples.push_back(static_cast<int32_t>(state >> (32 - bits)) + lowest);
  }
  samples.resize(count);
  return samples;
}

// Far outside the range of about -1 to 1 that converted samples have, and exact as a float, so
// comparing with == tells whether an entry was written.
constexpr float kUntouched = -12345.0f;
constexpr int kGuard = 64;  // entries past n that must stay untouched

// ---------------------------------------------------------------------------
// Which files open, and with what result.

struct OpenCase {
  const char* name;
  // A plain function pointer, which a lambda without captures converts to. It lets the table be
  // constexpr although Bytes allocates; the file is built when its test runs.
  Bytes (*build)();
  WaveOpenResult expected;
};

// Lets GoogleTest print a case by its name instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const OpenCase& c) { return out << c.name; }

constexpr OpenCase kOpenCases[] = {
    // Accepted layouts.
    {"pcm16_stereo_16_byte_format",
     [] { return WavBuilder().format(pcm(2, 16)).data(stereo16(4)).bytes(); }, WAV_OK},
    {"pcm16_mono_18_byte_format",
     [] { return WavBuilder().format(pcm(1, 16), 18).data(pcm16({1, 2})).bytes(); }, WAV_OK},
    {"pcm24_stereo", [] { return WavBuilder().format(pcm(2, 24)).data(pcm24({1, 2})).bytes(); },
     WAV_OK},
    {"extensible_24_valid_24",
     [] { return WavBuilder().extensible(pcm(2, 24)).data(pcm24({1, 2})).bytes(); }, WAV_OK},
    {"extensible_16_mono",
     [] { return WavBuilder().extensible(pcm(1, 16)).data(pcm16({1})).bytes(); }, WAV_OK},
    {"format_chunk_longer_than_40",
     [] { return WavBuilder().format(pcm(2, 16), 50).data(stereo16(2)).bytes(); }, WAV_OK},
    {"odd_format_chunk_with_pad",
     [] { return WavBuilder().format(pcm(2, 16), 19).data(stereo16(2)).bytes(); }, WAV_OK},
    {"riff_size_ignored",
     [] {
       // A size of 4 covers just the form type, while 4 + 24 + 16 = 44 bytes really follow. The
       // file must open all the same, so the reader has to go by the chunks.
       return WavBuilder().riffHeader("RIFF", "WAVE", 4).format(pcm(2, 16)).data(stereo16(2)).bytes();
     },
     WAV_OK},
    {"stray_bytes_after_data",
     [] { return WavBuilder().format(pcm(2, 16)).data(stereo16(2)).raw({1, 2, 3, 4, 5}).bytes(); },
     WAV_OK},
    {"huge_chunk_after_data_runs_past_the_end",
     [] {
       // Format and data have been seen by the time this chunk claims almost 2 GiB with three
       // bytes present, so running off the end here must end the scan and not fail the open.
       return WavBuilder().format(pcm(2, 16)).data(stereo16(2))
           .chunkDeclaring("junk", 0x7FFFFFFF, {1, 2, 3}).bytes();
     },
     WAV_OK},

    // Refused formats.
    {"extensible_24_in_32_bit_containers",
     [] {
       // Three valid bytes inside 4-byte samples: formatBody derives an alignment of 2 * 4 = 8,
       // which is consistent, so the refusal has to come from the sample width.
       Format f = pcm(2, 32);
       f.valid_bits = 24;
       return WavBuilder().extensible(f).data(pcm24({1, 2})).bytes();
     },
     WAV_UNSUPPORTED_FORMAT},
    {"extensible_20_valid_of_24",
     [] {
       // The container and its alignment of 6 match the accepted 24-bit case; the valid bits are
       // all that differ.
       Format f = pcm(2, 24);
       f.valid_bits = 20;
       return WavBuilder().extensible(f).data(pcm24({1, 2})).bytes();
     },
     WAV_UNSUPPORTED_FORMAT},
    {"extensible_float_sub_format",
     [] {
       // Differs from the accepted extensible 24-bit file in the sub-format alone, so a reader
       // that stopped at the tag and the widths would open it.
       Format f = pcm(2, 24);
       f.sub_format = kFloatGuid;
       return WavBuilder().extensible(f).data(pcm24({1, 2})).bytes();
     },
     WAV_UNSUPPORTED_FORMAT},
    {"pcm8", [] { return WavBuilder().format(pcm(1, 8)).data({1, 2}).bytes(); },
     WAV_UNSUPPORTED_FORMAT},
    {"pcm32", [] { return WavBuilder().format(pcm(1, 32)).data({1, 2, 3, 4}).bytes(); },
     WAV_UNSUPPORTED_FORMAT},
    {"float_tag_3",
     [] {
       Format f = pcm(1, 32);
       f.tag = kTagFloat;
       // The four bytes are 1.0f in little-endian order.
       return WavBuilder().format(f).data({0, 0, 0x80, 0x3F}).bytes();
     },
     WAV_UNSUPPORTED_FORMAT},
    {"float_tag_3_claiming_16_bits",
     [] {
       // Channels, width and alignment are those of an accepted mono file, so nothing but the tag
       // can tell the reader to refuse it.
       Format f = pcm(1, 16);
       f.tag = kTagFloat;
       return WavBuilder().format(f).data({0, 0}).bytes();
     },
     WAV_UNSUPPORTED_FORMAT},
    {"compressed_adpcm",
     [] {
       Format f = pcm(1, 4);
       f.tag = kTagAdpcm;
       // Set by hand because 4 bits / 8 is 0, which would leave a derived alignment of 0 as well.
       f.block_align = 256;
       return WavBuilder().format(f, 20).data(Bytes(256, 0)).bytes();
     },
     WAV_UNSUPPORTED_FORMAT},
    {"three_channels", [] { return WavBuilder().format(pcm(3, 16)).data(Bytes(6, 0)).bytes(); },
     WAV_UNSUPPORTED_FORMAT},
    {"zero_channels", [] { return WavBuilder().format(pcm(0, 16)).data(Bytes(4, 0)).bytes(); },
     WAV_UNSUPPORTED_FORMAT},
    // Alignments that do not match the frame would make the conversion run
    // past the caller's arrays (or convert shifted bytes).
    {"stereo16_block_align_100",
     [] {
       Format f = pcm(2, 16);
       f.block_align = 100;
       // Enough data for 1024 frames of 100 bytes. A reader that took its byte count from this
       // alignment would fetch 102400 bytes for one run, and at 4 bytes each that is 25600 frames
       // for arrays of 1024.
       return WavBuilder().format(f).data(Bytes(100 * 1024, 0x55)).bytes();
     },
     WAV_UNSUPPORTED_FORMAT},
    {"stereo16_block_align_2",
     [] {
       Format f = pcm(2, 16);
       // Half a real frame: 16 bytes of audio would count as 8 frames where there are 4.
       f.block_align = 2;
       return WavBuilder().format(f).data(stereo16(4)).bytes();
     },
     WAV_UNSUPPORTED_FORMAT},
    {"mono24_padded_to_4_bytes",
     [] {
       Format f = pcm(1, 24);
       // Each 3-byte sample would be followed by a filler byte, so a conversion stepping by 3
       // would drift one byte further off with each frame.
       f.block_align = 4;
       return WavBuilder().format(f).data(Bytes(8, 0)).bytes();
     },
     WAV_UNSUPPORTED_FORMAT},
    {"block_align_65535",
     [] {
       Format f = pcm(2, 16);
       f.block_align = 0xFFFF;
       return WavBuilder().format(f).data(stereo16(2)).bytes();
     },
     WAV_UNSUPPORTED_FORMAT},
    {"sample_rate_0",
     [] {
       Format f = pcm(2, 16);
       f.sample_rate = 0;
       return WavBuilder().format(f).data(stereo16(2)).bytes();
     },
     WAV_UNSUPPORTED_FORMAT},
    {"sample_rate_beyond_int32",
     [] {
       Format f = pcm(2, 16);
       // One more than INT32_MAX, so it would turn negative in a signed 32-bit rate. The derived
       // byte rate, 0x80000000 * 4, wraps to 0 in the file.
       f.sample_rate = 0x80000000u;
       return WavBuilder().format(f).data(stereo16(2)).bytes();
     },
     WAV_UNSUPPORTED_FORMAT},
    // A 14-byte chunk has no bits-per-sample field; the bytes where it would
    // be belong to the next chunk and spell 16 here.
    {"format_chunk_without_bits_field",
     [] {
       // The cut comes right after block_align. The next chunk's id starts with 10 00, which is 16
       // in little-endian order, exactly where bits per sample would be.
       Bytes body = formatBody(pcm(2, 16), 14);
       return WavBuilder().chunk("fmt ", body).chunk("\x10\x00xy", {0, 0})
           .data(stereo16(2)).bytes();
     },
     WAV_UNSUPPORTED_FORMAT},
    // An extensible tag in an 18-byte chunk: the following chunk's bytes hold
    // 16 valid bits and the PCM sub-format, but they are not part of the format.
    {"extensible_tag_in_short_chunk",
     [] {
       Format f = pcm(2, 16);
       f.tag = kTagExtensible;
       // The GUID's first two bytes are left out because the chunk header supplies them. Counted
       // from the start of the 18-byte format body, the id lies at 18 (10 00 reads as 16 valid
       // bits) and the size at 22; 0x10000 is stored as 00 00 01 00, so its upper half puts 01 00
       // at 24, where a sub-format would begin, and this body continues it at 26.
       Bytes lookalike(kPcmGuid.begin() + 2, kPcmGuid.end());
       // Makes the body as long as declared, so the data chunk behind it can be found and the
       // refusal must come from the format chunk.
       lookalike.resize(0x10000, 0);
       return WavBuilder().format(f, 18)
           .chunkDeclaring("\x10\x00xy", 0x10000, lookalike).data(stereo16(2)).bytes();
     },
     WAV_UNSUPPORTED_FORMAT},
    {"format_chunk_cut_short_by_the_end",
     [] { return WavBuilder().format(pcm(2, 16)).truncated(12 + 8 + 10); },
     WAV_UNSUPPORTED_FORMAT},

    // Chunks missing or out of order.
    {"data_before_format",
     [] { return WavBuilder().data(stereo16(2)).format(pcm(2, 16)).bytes(); }, WAV_MISSING_CHUNK},
    {"format_only", [] { return WavBuilder().format(pcm(2, 16)).bytes(); }, WAV_MISSING_CHUNK},
    {"format_then_sampler_only",
     [] { return WavBuilder().format(pcm(2, 16)).sampler({{0, 0, 1, 2}}).bytes(); },
     WAV_MISSING_CHUNK},
    {"no_chunks", [] { return WavBuilder().bytes(); }, WAV_MISSING_CHUNK},
    {"empty_data_chunk", [] { return WavBuilder().format(pcm(2, 16)).data({}).bytes(); },
     WAV_MISSING_CHUNK},
    {"data_size_of_2_GiB",
     [] {
       // The smallest size whose top bit is set, which makes it negative as a signed 32-bit
       // number. The data really present does not count.
       return WavBuilder().format(pcm(2, 16)).chunkDeclaring("data", 0x80000000u, stereo16(2)).bytes();
     },
     WAV_MISSING_CHUNK},
    {"data_header_cut_short",
     [] { return WavBuilder().format(pcm(2, 16)).data(stereo16(2)).truncated(12 + 24 + 6); },
     WAV_MISSING_CHUNK},
    // Sizes of 2 GiB and more end the list; one that wrapped around as a
    // 32-bit offset would step back onto its own header.
    {"size_of_almost_4_GiB_ends_the_list",
     [] {
       // As a signed number this is -8, which cancels the 8-byte header just read: a reader that
       // added it would meet the same chunk again and never finish.
       return WavBuilder().format(pcm(2, 16)).chunkDeclaring("junk", 0xFFFFFFF8u, {})
           .data(stereo16(2)).bytes();
     },
     WAV_MISSING_CHUNK},
    {"negative_id_ends_the_list",
     [] {
       // The last character is the top byte of the id read as a little-endian word, and E9 has its
       // high bit set, so the id is negative as a signed number. The chunk is otherwise well
       // formed, with data after it.
       return WavBuilder().format(pcm(2, 16)).chunk("jun\xE9", {1, 2}).data(stereo16(2)).bytes();
     },
     WAV_MISSING_CHUNK},
    {"data_hidden_behind_huge_chunk",
     [] {
       // The largest even size below 2 GiB. The data chunk lies inside the body this header
       // claims, so skipping by the declared size passes over it.
       return WavBuilder().format(pcm(2, 16)).chunkDeclaring("junk", 0x7FFFFFFE, {})
           .data(stereo16(2)).bytes();
     },
     WAV_MISSING_CHUNK},

    // Not a RIFF/WAVE file.
    {"empty_file", [] { return Bytes(); }, WAV_NOT_RIFF_WAVE},
    {"eleven_bytes", [] { return WavBuilder().truncated(11); }, WAV_NOT_RIFF_WAVE},
    {"big_endian_rifx",
     [] { return WavBuilder().riffHeader("RIFX", "WAVE").format(pcm(2, 16)).data(stereo16(2)).bytes(); },
     WAV_NOT_RIFF_WAVE},
    {"other_form_type",
     [] { return WavBuilder().riffHeader("RIFF", "AVI ").format(pcm(2, 16)).data(stereo16(2)).bytes(); },
     WAV_NOT_RIFF_WAVE},
    {"lower_case_form_type",
     [] { return WavBuilder().riffHeader("RIFF", "wave").format(pcm(2, 16)).data(stereo16(2)).bytes(); },
     WAV_NOT_RIFF_WAVE},
};

class OpenResultTest : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenResultTest, GivesTheExpectedResult) {
  const OpenCase& c = GetParam();
  WaveOpenResult result;
  auto wave = openBytes(c.build(), &result);
  EXPECT_EQ(result, c.expected) << c.name;
  if (result != WAV_OK) {
    // A reader that did not open serves nothing, whatever the file holds.
    std::vector<float> left(1024 + kGuard, kUntouched), right(1024 + kGuard, kUntouched);
    EXPECT_EQ(wave->FrameCount(), 0) << c.name;
    wave->SeekFrame(0);
    // Many refused files do hold audio bytes, so 0 has to follow from the failed open and not from
    // a lack of data.
    EXPECT_EQ(wave->ReadFrames(left.data(), right.data(), 1024), 0) << c.name;
    EXPECT_EQ(left[0], kUntouched) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, OpenResultTest, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WaveFileOpen, MissingFileCannotOpen) {
  WaveFile wave;
  // path() only joins names and creates nothing, so this file does not exist.
  EXPECT_EQ(wave.Open(folder().path("no-such-file.wav").c_str()), WAV_CANNOT_OPEN);
  float left[4] = {}, right[4] = {};
  wave.SeekFrame(3);
  EXPECT_EQ(wave.ReadFrames(left, right, 4), 0);
  EXPECT_EQ(wave.FrameCount(), 0);
}

TEST(WaveFileOpen, FolderCannotOpen) {
  WaveFile wave;
  // Joining an empty name gives the folder's own path with a separator at the end: something that
  // exists but is not a file.
  EXPECT_EQ(wave.Open(folder().path("").c_str()), WAV_CANNOT_OPEN);
}

TEST(WaveFileOpen, ReaderWithoutOpenServesNothing) {
  WaveFile wave;
  // The initializer sets the first entry and leaves the others 0, which is why the check below
  // looks at left[0].
  float left[4] = {kUntouched}, right[4] = {kUntouched};
  wave.SeekFrame(0);
  EXPECT_EQ(wave.ReadFrames(left, right, 4), 0);
  EXPECT_EQ(left[0], kUntouched);
  EXPECT_EQ(wave.FrameCount(), 0);
  // 0 and 0 are also what a file without a usable loop reports, so callers cannot tell the two
  // states apart by the loop points.
  EXPECT_EQ(wave.LoopStart(), 0);
  EXPECT_EQ(wave.LoopEnd(), 0);
}

// Tries both orders: a writer first and then the reader, then a reader first with a writer and
// another reader after it. This matters where opening a file can shut others out, as the sharing
// mode does on Windows.
TEST(WaveFileOpen, FileStaysOpenForOthersToReadAndWrite) {
  const std::string path =
      writeFixture(WavBuilder().format(pcm(2, 16)).data(stereo16(8)).bytes());
  {
    // Another program already writing to it.
    std::ofstream writer(path, std::ios::binary | std::ios::app);
    // Append mode opens for writing without emptying the file, so the fixture stays a valid WAVE
    // file for the readers.
    ASSERT_TRUE(writer.is_open());
    WaveFile wave;
    EXPECT_EQ(wave.Open(path.c_str()), WAV_OK);
  }
  WaveFile wave;
  ASSERT_EQ(wave.Open(path.c_str()), WAV_OK);
  std::ofstream writer(path, std::ios::binary | std::ios::app);
  EXPECT_TRUE(writer.is_open());
  std::ifstream reader(path, std::ios::binary);
  EXPECT_TRUE(reader.is_open());
}

// ---------------------------------------------------------------------------
// Frames of every supported layout, read in runs of various sizes.

struct FrameCase {
  const char* name;
  uint16_t channels;
  uint16_t bits;
  uint32_t format_size;  // 16, 18, or 40 for the extensible layout
  int32_t frames;
  int32_t run;           // frames per ReadFrames call
};

std::ostream& operator<<(std::ostream& out, const FrameCase& c) { return out << c.name; }

// The lengths are chosen against the runs so that the last read comes up short in several ways:
// 2049 frames in runs of 1024 leave a single frame, and 2500 in runs of 1023 leave 454. The 99
// mono frames of 24 bits also make an odd data chunk of 297 bytes.
constexpr FrameCase kFrameCases[] = {
    {"mono16_runs_of_1", 1, 16, 16, 37, 1},
    {"mono16_runs_of_1024", 1, 16, 16, 2500, 1024},
    {"stereo16_runs_of_3", 2, 16, 16, 100, 3},
    {"stereo16_runs_of_1023", 2, 16, 18, 2500, 1023},
    {"stereo16_runs_of_1024", 2, 16, 16, 2049, 1024},
    {"mono24_runs_of_7", 1, 24, 16, 99, 7},
    {"mono24_runs_of_1024", 1, 24, 16, 3000, 1024},
    {"stereo24_runs_of_5", 2, 24, 16, 61, 5},
    {"stereo24_runs_of_1024", 2, 24, 16, 2100, 1024},
    {"extensible_stereo24_runs_of_1024", 2, 24, 40, 1500, 1024},
    {"extensible_mono16_runs_of_1023", 1, 16, 40, 1500, 1023},
};

class FrameReadTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameReadTest, ServesEveryFrameOnceAndNothingPastTheEnd) {
  const FrameCase& c = GetParam();
  const std::vector<int32_t> samples = testSamples(size_t(c.frames) * c.channels, c.bits);
  // Samples of up to 24 bits fit a float exactly, so one multiplication by the scale is the sole
  // rounding. That is why the frames below are compared with ASSERT_EQ and no tolerance.
  const float scale = c.bits == 16 ? k16 : k24;
  Format f = pcm(c.channels, c.bits);
  f.sample_rate = 48000;
  WavBuilder builder;
  if (c.format_size == 40) builder.extensible(f); else builder.format(f, c.format_size);
  builder.data(c.bits == 16 ? pcm16(samples) : pcm24(samples));
  builder.chunk("LIST", Bytes(333, 0x7F));  // bytes after the data chunk are never audio

  WaveOpenResult result;
  auto wave = openBytes(builder.bytes(), &result);
  ASSERT_EQ(result, WAV_OK) << c.name;
  EXPECT_EQ(wave->FrameCount(), c.frames) << c.name;
  EXPECT_EQ(wave->SampleRate(), 48000) << c.name;

  // Open leaves the position at the first frame.
  int32_t frame = 0;
  std::vector<float> left(c.run + kGuard), right(c.run + kGuard);
  while (frame < c.frames) {
    // Refilled before each call, so a stray write is caught in the call that made it and old
    // frames cannot pass for new ones.
    std::fill(left.begin(), left.end(), kUntouched);
    std::fill(right.begin(), right.end(), kUntouched);
    const int32_t got = wave->ReadFrames(left.data(), right.data(), c.run);
    // A short count is allowed only at the end of the data: 2500 frames in runs of 1024 must come
    // back as 1024, 1024 and 452.
    ASSERT_EQ(got, std::min(c.run, c.frames - frame)) << c.name << " at frame " << frame;
    for (int32_t k = 0; k < got; ++k) {
      const size_t at = size_t(frame + k) * c.channels;
      ASSERT_EQ(left[k], float(samples[at]) * scale) << c.name << " frame " << frame + k;
      // For mono this is the left sample again, so the reader must copy the one channel to both
      // arrays.
      ASSERT_EQ(right[k], float(samples[at + c.channels - 1]) * scale)
          << c.name << " frame " << frame + k;
    }
    // Starts at c.run and not at got: after a short read the entries in between belong to the
    // caller's request, and the test leaves open what they hold.
    for (int32_t k = c.run; k < c.run + kGuard; ++k) {
      ASSERT_EQ(left[k], kUntouched) << c.name << " wrote past n at " << k;
      ASSERT_EQ(right[k], kUntouched) << c.name << " wrote past n at " << k;
    }
    frame += got;
  }
  EXPECT_EQ(wave->ReadFrames(left.data(), right.data(), c.run), 0) << c.name;

  // Seeking back serves the same frames again.
  const int32_t back = c.frames / 2;
  // Comes after the reads have hit the end, so it also shows that a finished reader can be moved
  // back and used again.
  wave->SeekFrame(back);
  ASSERT_GE(wave->ReadFrames(left.data(), right.data(), 1), 1) << c.name;
  EXPECT_EQ(left[0], float(samples[size_t(back) * c.channels]) * scale) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Layouts, FrameReadTest, ::testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Conversion.

TEST(WaveFileConversion, ScaleConstantsHaveTheirBitPatterns) {
  // The expected frames in these tests are computed with k16 and k24; this ties the reader's own
  // constants to the same values.
  EXPECT_EQ(WaveFile::kScale16, k16);
  EXPECT_EQ(WaveFile::kScale24, k24);
}

// Code that uses the frames cannot assume they stay within -1 and 1: both extremes of each width
// land slightly outside.
TEST(WaveFileConversion, ExtremeSamplesConvertSlightlyBeyondFullScale) {
  WaveOpenResult result;
  auto wave16 = openBytes(
      WavBuilder().format(pcm(2, 16)).data(pcm16({-32768, 32767, 0, -1})).bytes(), &result);
  ASSERT_EQ(result, WAV_OK);
  float left[2], right[2];
  ASSERT_EQ(wave16->ReadFrames(left, right, 2), 2);
  EXPECT_NEAR(left[0], -1.00006, 1e-5);
  EXPECT_NEAR(right[0], 1.00003, 1e-5);
  EXPECT_EQ(left[0], -32768.0f * k16);
  EXPECT_EQ(right[0], 32767.0f * k16);
  EXPECT_EQ(left[1], 0.0f);
  // A stored -1 must come back as one step below zero, which fails if the two bytes FF FF are not
  // sign-extended.
  EXPECT_EQ(right[1], -k16);

  // Written as raw bytes and not through pcm24, so a mistake in the encoder cannot cancel one in
  // the reader. 00 00 80 is -8388608 and FF FF 7F is 8388607, which checks byte order and sign
  // extension together.
  auto wave24 = openBytes(
      WavBuilder().format(pcm(1, 24)).data({0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F}).bytes(), &result);
  ASSERT_EQ(result, WAV_OK);
  ASSERT_EQ(wave24->ReadFrames(left, right, 2), 2);
  EXPECT_NEAR(left[0], -1.0000002, 1e-7);
  EXPECT_EQ(left[0], -8388608.0f * k24);
  EXPECT_EQ(right[0], left[0]);
  EXPECT_EQ(left[1], 8388607.0f * k24);
}

// ---------------------------------------------------------------------------
// Reads at and past the end of the data.

TEST(WaveFileRead, RunReachingTheDataEndStopsThereWhenChunksFollow) {
  WaveOpenResult result;
  auto wave = openBytes(WavBuilder().format(pcm(2, 16)).data(stereo16(1500))
                            .chunk("LIST", Bytes(4000, 0x7F)).sampler({{0, 0, 10, 20}}).bytes(),
                        &result);
  ASSERT_EQ(result, WAV_OK);
  std::vector<float> left(1024), right(1024);
  wave->SeekFrame(1000);
  // 500 frames are left, but the file goes on: the missing 524 frames would take 2096 bytes, and
  // the LIST chunk has 4000. The limit must come from the data chunk, not from the end of the
  // file.
  ASSERT_EQ(wave->ReadFrames(left.data(), right.data(), 1024), 500);
  EXPECT_EQ(left[499], 1499.0f * k16);
  EXPECT_EQ(right[499], -1499.0f * k16);
  EXPECT_EQ(wave->ReadFrames(left.data(), right.data(), 1024), 0);
  // A read that starts at the data end converts nothing.
  wave->SeekFrame(wave->FrameCount());
  EXPECT_EQ(wave->ReadFrames(left.data(), right.data(), 1), 0);
  // The last frame on its own, the smallest read that still returns something.
  wave->SeekFrame(1499);
  EXPECT_EQ(wave->ReadFrames(left.data(), right.data(), 1024), 1);
}

TEST(WaveFileRead, DataChunkDeclaringMoreThanTheFileHoldsReadsUpToTheRealEnd) {
  WaveOpenResult result;
  // 1000 whole frames, then 3 bytes of a frame cut off by the end of the file.
  Bytes audio = stereo16(1001);
  // 1001 * 4 - 1 = 4003 bytes, which is 1000 frames and 3 bytes.
  audio.resize(audio.size() - 1);
  // The pad byte is turned off because 4003 is odd: an extra byte would complete the last frame
  // and the file would hold 1001.
  auto wave = openBytes(
      WavBuilder().format(pcm(2, 16)).chunkDeclaring("data", 4000 * 4, audio, false).bytes(),
      &result);
  ASSERT_EQ(result, WAV_OK);
  // The count follows the declared size, 16000 / 4, and not what the file holds. Callers must
  // therefore go by what ReadFrames returns.
  EXPECT_EQ(wave->FrameCount(), 4000);
  std::vector<float> left(1024 + kGuard, kUntouched), right(1024 + kGuard, kUntouched);
  EXPECT_EQ(wave->ReadFrames(left.data(), right.data(), 1024), 1000);
  EXPECT_EQ(left[999], 999.0f * k16);
  // Index 1024 is the first entry past the request. The 24 entries between the returned count and
  // the request are not checked.
  EXPECT_EQ(left[1024], kUntouched);
  EXPECT_EQ(wave->ReadFrames(left.data(), right.data(), 1024), 0);
  // Inside the declared data but behind the real end of the file, so the seek itself has to be
  // accepted and the read finds nothing.
  wave->SeekFrame(3000);
  EXPECT_EQ(wave->ReadFrames(left.data(), right.data(), 1024), 0);
}

TEST(WaveFileRead, NonPositiveCountReadsNothingAndKeepsThePosition) {
  WaveOpenResult result;
  auto wave = openBytes(WavBuilder().format(pcm(2, 16)).data(stereo16(10)).bytes(), &result);
  ASSERT_EQ(result, WAV_OK);
  float left[2] = {kUntouched, kUntouched}, right[2] = {kUntouched, kUntouched};
  wave->SeekFrame(3);
  // INT32_MIN is here because its byte size, times 4, wraps to 0 in 32 bits, so a check made on
  // the byte size alone could miss it.
  for (int32_t n : {0, -1, -1024, INT32_MIN}) {
    EXPECT_EQ(wave->ReadFrames(left, right, n), 0) << "n = " << n;
    EXPECT_EQ(left[0], kUntouched) << "n = " << n;
  }
  // Still frame 3 after four refused calls: none of them may move the position.
  ASSERT_EQ(wave->ReadFrames(left, right, 1), 1);
  EXPECT_EQ(left[0], 3.0f * k16);
}

// Such a count is turned down whole and not cut to the eight frames there are. The second one
// matters most: its wrapped size of 16 bytes is 4 frames, which the file does hold, so an
// unchecked read would appear to work.
TEST(WaveFileRead, CountWhoseByteSizeWouldOverflowIsRefused) {
  WaveOpenResult result;
  auto wave = openBytes(WavBuilder().format(pcm(2, 16)).data(stereo16(8)).bytes(), &result);
  ASSERT_EQ(result, WAV_OK);
  float left[8], right[8];
  EXPECT_EQ(wave->ReadFrames(left, right, INT32_MAX), 0);
  // 4-byte frames: this count's byte size wraps to 16 in 32 bits.
  EXPECT_EQ(wave->ReadFrames(left, right, (1 << 30) + 4), 0);
  // The refused calls must leave the position at frame 0, so these are frames 0 and 1.
  ASSERT_EQ(wave->ReadFrames(left, right, 2), 2);
  EXPECT_EQ(left[1], 1.0f * k16);
  EXPECT_EQ(right[1], -1.0f * k16);
}

TEST(WaveFileRead, AlternatingRunSizesKeepServingTheRightFrames) {
  WaveOpenResult result;
  auto wave = openBytes(WavBuilder().format(pcm(2, 16)).data(stereo16(6000)).bytes(), &result);
  ASSERT_EQ(result, WAV_OK);
  std::vector<float> left(1024), right(1024);
  int32_t frame = 0;
  // The sixth call ends it: the first five serve 1024, 1023, 1024, 1023 and 1024 frames, 5118 in
  // all, and of the 1023 asked for next 882 remain. A position that followed anything but the
  // frames served would show in the values.
  for (int call = 0; frame < 6000; ++call) {
    const int32_t run = call % 2 ? 1023 : 1024;
    const int32_t got = wave->ReadFrames(left.data(), right.data(), run);
    ASSERT_EQ(got, std::min(run, 6000 - frame)) << "call " << call;
    for (int32_t k = 0; k < got; ++k) {
      ASSERT_EQ(left[k], float(frame + k) * k16) << "call " << call << " entry " << k;
      // Frame 0 gives -0.0f here, which compares equal to 0.0f.
      ASSERT_EQ(right[k], -float(frame + k) * k16) << "call " << call << " entry " << k;
    }
    frame += got;
  }
}

// ---------------------------------------------------------------------------
// Walking the chunk list.

TEST(WaveFileChunks, OddChunksAreSkippedWithTheirPadBytes) {
  // The bodies ahead of the audio have 7 bytes and 1 byte, so one missed pad byte puts the scan
  // off by one before it reaches the format chunk or the data.
  WaveOpenResult result;
  // 24-bit mono with 3 frames has an odd data chunk; the sampler chunk after
  // its pad byte must still be found.
  auto wave = openBytes(WavBuilder().chunk("junk", {1, 2, 3, 4, 5, 6, 7}).format(pcm(1, 24))
                            .chunk("odd ", {9}).data(pcm24({-5, 6, -7}))
                            .sampler({{0, 0, 1, 2}}).bytes(),
                        &result);
  ASSERT_EQ(result, WAV_OK);
  // 9 / 3: the pad byte after the audio must not be counted as part of it.
  EXPECT_EQ(wave->FrameCount(), 3);
  EXPECT_EQ(wave->LoopStart(), 1);
  EXPECT_EQ(wave->LoopEnd(), 2);
  float left[4], right[4];
  ASSERT_EQ(wave->ReadFrames(left, right, 4), 3);
  EXPECT_EQ(left[0], -5.0f * k24);
  EXPECT_EQ(left[2], -7.0f * k24);
}

TEST(WaveFileChunks, ShortFormatChunkMovesBackToTheDataHeader) {
  // The 40-byte format read runs 24 bytes into the data chunk.
  WaveOpenResult result;
  // After the format chunk's header come just 16 + 8 + 12 = 36 bytes, so a read of 40 there also
  // meets the end of the file. Opening must get over that as well and still find the data header.
  auto wave = openBytes(WavBuilder().format(pcm(2, 16), 16).data(stereo16(3)).bytes(), &result);
  ASSERT_EQ(result, WAV_OK);
  EXPECT_EQ(wave->FrameCount(), 3);
  float left[3], right[3];
  ASSERT_EQ(wave->ReadFrames(left, right, 3), 3);
  EXPECT_EQ(left[2], 2.0f * k16);
  EXPECT_EQ(right[2], -2.0f * k16);
}

// A sparse file whose data chunk lies beyond 4 GiB, behind three chunks of
// almost 2 GiB each.
TEST(WaveFileChunks, ChunksBeyondFourGibibytesAreFound) {
  const std::string path = folder().path("beyond-4-GiB.wav");
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    auto put = [&out](const Bytes& bytes) {
      out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    // WavBuilder keeps the whole file in memory, so it supplies just the RIFF header and the
    // format chunk here; the rest goes straight to the stream.
    put(WavBuilder().format(pcm(2, 16)).bytes());
    for (int i = 0; i < 3; ++i) {
      Bytes header = fourcc("junk");
      // An even size, so no pad byte is due before the next header.
      put32(header, 0x7FFFFFFE);
      put(header);
      // Moves on without writing, so the gap costs no write of its own. Three times 0x7FFFFFFE + 8
      // bytes plus the first 36 puts the data header at 6442450998; cut to 32 bits, that offset
      // would be 2147483702, in the middle of a gap.
      out.seekp(0x7FFFFFFE, std::ios::cur);
    }
    Bytes data = fourcc("data");
    put32(data, 5 * 4);
    put(data);
    put(stereo16(5));
    Bytes sampler = fourcc("smpl");
    Bytes body = samplerBody(1, {{0, 0, 3, 4}});
    put32(sampler, uint32_t(body.size()));
    put(sampler);
    put(body);
    // The stream is closed, and its buffer written out, when this block ends, which has to happen
    // before Open below.
    ASSERT_TRUE(out.good());
  }
  {
    // Kept in a block of its own so that the reader is destroyed before the file is removed.
    WaveFile wave;
    ASSERT_EQ(wave.Open(path.c_str()), WAV_OK);
    EXPECT_EQ(wave.FrameCount(), 5);
    EXPECT_EQ(wave.LoopStart(), 3);
    EXPECT_EQ(wave.LoopEnd(), 4);
    float left[8], right[8];
    // The seek is measured from the start of the data, so it too must work with an offset above 4
    // GiB; of 5 frames, 3 remain.
    wave.SeekFrame(2);
    ASSERT_EQ(wave.ReadFrames(left, right, 8), 3);
    EXPECT_EQ(left[0], 2.0f * k16);
    EXPECT_EQ(right[2], -4.0f * k16);
  }
  std::error_code ignored;  // the folder goes at exit in any case
  std::filesystem::remove(path, ignored);
}

// ---------------------------------------------------------------------------
// The sampler chunk's first loop.

struct LoopCase {
  const char* name;
  Bytes (*build)();
  int32_t start;
  int32_t end;
};

std::ostream& operator<<(std::ostream& out, const LoopCase& c) { return out << c.name; }

// The files hold four frames each, yet loop points such as 100 and 200 are expected back as
// stored: the reader does not fit them to the length. 0 and 0 stand for no loop.
constexpr LoopCase kLoopCases[] = {
    {"no_sampler_chunk",
     [] { return WavBuilder().format(pcm(2, 16)).data(stereo16(4)).chunk("LIST", {1, 2}).bytes(); },
     0, 0},
    {"one_loop_after_data",
     [] { return WavBuilder().format(pcm(2, 16)).data(stereo16(4)).sampler({{7, 0, 100, 200}}).bytes(); },
     100, 200},
    {"first_of_two_loops",
     [] {
       // Two loops are declared and both are whole; the second must not replace the first.
       return WavBuilder().format(pcm(2, 16)).data(stereo16(4))
           .sampler({{0, 0, 10, 20}, {1, 0, 30, 40}}).bytes();
     },
     10, 20},
    {"loop_points_are_signed",
     [] { return WavBuilder().format(pcm(2, 16)).data(stereo16(4)).sampler({{0, 0, -1, INT32_MIN}}).bytes(); },
     -1, INT32_MIN},
    // The 64-byte read runs past a 60-byte chunk; the scan moves back.
    {"sampler_before_format_and_data",
     [] { return WavBuilder().sampler({{0, 0, 5, 6}}).format(pcm(2, 16)).data(stereo16(4)).bytes(); },
     5, 6},
    {"sampler_between_format_and_data",
     [] { return WavBuilder().format(pcm(2, 16)).sampler({{0, 0, 5, 6}}).data(stereo16(4)).bytes(); },
     5, 6},
    {"no_loops_declared_though_a_record_follows",
     [] { return WavBuilder().format(pcm(2, 16)).data(stereo16(4)).sampler(0, {{0, 0, 5, 6}}).bytes(); },
     0, 0},
    // One loop declared, but the chunk ends after the nine words; the record
    // that follows belongs to the next chunk.
    {"declared_loop_outside_the_chunk",
     [] {
       // The 36-byte sampler body ends where a loop record would start. The next chunk's id and
       // size then fall on the record's identifier and type, and this body on start and end, so a
       // reader that ignored the chunk's size would report 5 and 6.
       Bytes lookalike;  // read as the loop's start and end
       put32(lookalike, 5);
       put32(lookalike, 6);
       put32(lookalike, 0);
       put32(lookalike, 0);
       return WavBuilder().format(pcm(2, 16)).sampler(1, {}).chunk("xtra", lookalike)
           .data(stereo16(4)).bytes();
     },
     0, 0},
    {"sampler_cut_short_by_the_end",
     [] {
       // 48 bytes of the body are left: nine words take 36, and identifier, type and start the
       // other 12.
       return WavBuilder().format(pcm(2, 16)).data(stereo16(4)).sampler({{0, 0, 5, 6}})
           .truncated(12 + 24 + 24 + 8 + 48);  // the loop's start, not its end
     },
     0, 0},
};

class SamplerLoopTest : public ::testing::TestWithParam<LoopCase> {};

// A missing, empty or cut-off loop must not fail the open; it just leaves both loop points at 0.
TEST_P(SamplerLoopTest, TakesOnlyAWholeDeclaredFirstLoop) {
  const LoopCase& c = GetParam();
  WaveOpenResult result;
  auto wave = openBytes(c.build(), &result);
  ASSERT_EQ(result, WAV_OK) << c.name;
  EXPECT_EQ(wave->LoopStart(), c.start) << c.name;
  EXPECT_EQ(wave->LoopEnd(), c.end) << c.name;
  // Wherever the chunks lay, the reader ends at the first frame.
  EXPECT_EQ(wave->FrameCount(), 4) << c.name;
  float left[4], right[4];
  // Scanning for the sampler chunk can leave the file position far from the audio, so a plain read
  // right after Open shows whether the reader went back to frame 0.
  ASSERT_EQ(wave->ReadFrames(left, right, 4), 4) << c.name;
  EXPECT_EQ(left[0], 0.0f) << c.name;
  EXPECT_EQ(right[3], -3.0f * k16) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Chunks, SamplerLoopTest, ::testing::ValuesIn(kLoopCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
