// The reader's packed converters (SSE2, and AVX2 where the processor has it)
// and its one positioned read per run against
// the per-sample converters and the seek, read and position query they
// replace: every width, channel count, run length and position, near the
// data end and past it, on random bytes, bit for bit.
#include "wave_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fixtures/temp_folder.h"
#include "fixtures/wav_builder.h"
#include "platform/simd_choice.h"

using namespace fixtures;

namespace {

constexpr uint32_t kStartingValues = 400;
constexpr float kUntouched = -7.0f;

using Converter = void (*)(const uint8_t*, int32_t, uint16_t, float*, float*);

struct Layout {
  uint16_t bits;
  uint16_t channels;
  Converter packed;
  Converter per_sample;
  bool avx2;  // the packed converter needs AVX2
};

const Layout kLayouts[] = {
    {16, 1, wave_samples::convert16, wave_samples::convert16PerSample, false},
    {16, 2, wave_samples::convert16, wave_samples::convert16PerSample, false},
    {24, 1, wave_samples::convert24, wave_samples::convert24PerSample, false},
    {24, 2, wave_samples::convert24, wave_samples::convert24PerSample, false},
    {16, 1, wave_samples::convert16Avx2, wave_samples::convert16PerSample, true},
    {16, 2, wave_samples::convert16Avx2, wave_samples::convert16PerSample, true},
    {24, 1, wave_samples::convert24Avx2, wave_samples::convert24PerSample, true},
    {24, 2, wave_samples::convert24Avx2, wave_samples::convert24PerSample, true},
};
constexpr size_t kSse2Layouts = 4;

// A converter this processor can run.
bool runs(const Layout& l) { return !l.avx2 || platform::processorHasAvx2(); }

std::string name(const Layout& l) {
  return std::to_string(l.bits) + "-bit " + (l.channels == 1 ? "mono" : "stereo") +
         (l.avx2 ? " (AVX2)" : " (SSE2)");
}

// Random bytes with the extreme samples of each width mixed in.
std::vector<uint8_t> randomBytes(std::mt19937& rng, size_t count) {
  std::vector<uint8_t> bytes(count);
  for (auto& b : bytes) {
    switch (rng() % 8) {
      case 0: b = 0x00; break;
      case 1: b = 0xFF; break;
      case 2: b = 0x80; break;
      case 3: b = 0x7F; break;
      default: b = static_cast<uint8_t>(rng()); break;
    }
  }
  return bytes;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

int32_t randomFrames(std::mt19937& rng) {
  switch (rng() % 4) {
    case 0: return static_cast<int32_t>(rng() % 20);
    case 1: return 1020 + static_cast<int32_t>(rng() % 8);
    default: return static_cast<int32_t>(rng() % 1200);
  }
}

// Buffers of exactly the converted size, so that the sanitizer build
// reports a load or a store one byte outside them.
TEST(WaveSampleConverters, PackedMatchPerSampleBitForBit) {
  for (uint32_t seed = 1; seed <= kStartingValues; ++seed) {
    std::mt19937 rng(seed);
    for (const Layout& l : kLayouts) {
      if (!runs(l)) continue;
      const int32_t frames = randomFrames(rng);
      const size_t frame_bytes = static_cast<size_t>(l.bits / 8) * l.channels;
      const std::vector<uint8_t> bytes = randomBytes(rng, frames * frame_bytes);
      std::vector<float> left(frames, kUntouched), right(frames, kUntouched);
      std::vector<float> left_ref(left), right_ref(right);
      l.packed(bytes.data(), frames, l.channels, left.data(), right.data());
      l.per_sample(bytes.data(), frames, l.channels, left_ref.data(), right_ref.data());
      ASSERT_TRUE(sameBits(left, left_ref)) << name(l) << ", " << frames << " frames, seed " << seed;
      ASSERT_TRUE(sameBits(right, right_ref)) << name(l) << ", " << frames << " frames, seed " << seed;
    }
  }
}

// Sample values of a width, one after the other, converted both ways.
void expectSameBothWays(const Layout& mono, const Layout& stereo, const Bytes& bytes,
                        size_t samples) {
  for (const Layout* l : {&mono, &stereo}) {
    if (!runs(*l)) continue;
    const int32_t frames = static_cast<int32_t>(samples / l->channels);
    std::vector<float> left(frames), right(frames), left_ref(frames), right_ref(frames);
    l->packed(bytes.data(), frames, l->channels, left.data(), right.data());
    l->per_sample(bytes.data(), frames, l->channels, left_ref.data(), right_ref.data());
    EXPECT_TRUE(sameBits(left, left_ref)) << name(*l);
    EXPECT_TRUE(sameBits(right, right_ref)) << name(*l);
  }
}

TEST(WaveSampleConverters, EverySixteenBitValueMatches) {
  std::vector<int32_t> samples;
  for (int32_t v = -32768; v <= 32767; ++v) samples.push_back(v);
  for (size_t first : {size_t{0}, kSse2Layouts})
    expectSameBothWays(kLayouts[first], kLayouts[first + 1], pcm16(samples), samples.size());
}

TEST(WaveSampleConverters, TwentyFourBitValuesAcrossTheRangeMatch) {
  std::vector<int32_t> samples;
  for (int32_t v = -8388608; v <= 8388607; v += 97) samples.push_back(v);
  for (int32_t v : {-8388608, -8388607, -1, 0, 1, 8388606, 8388607}) samples.push_back(v);
  for (size_t first : {size_t{2}, kSse2Layouts + 2})
    expectSameBothWays(kLayouts[first], kLayouts[first + 1], pcm24(samples), samples.size());
}

const TempFolder& folder() {
  static const TempFolder instance;
  return instance;
}

// A file of random frames; the data chunk may declare more than the file
// holds, or an odd size, and other chunks may follow it.
struct RandomFile {
  std::string path;
  std::string label;
};

RandomFile randomFile(std::mt19937& rng, const Layout& l, uint32_t seed) {
  const uint32_t frame_bytes = static_cast<uint32_t>(l.bits / 8) * l.channels;
  const uint32_t frames = 1 + static_cast<uint32_t>(randomFrames(rng)) + rng() % 3000;
  const Bytes audio = randomBytes(rng, frames * frame_bytes + rng() % frame_bytes);
  Format format;
  format.bits = l.bits;
  format.channels = l.channels;
  WavBuilder builder;
  builder.format(format, rng() % 2 ? 16 : 18);
  if (rng() % 3 == 0) builder.chunk("LIST", randomBytes(rng, 1 + rng() % 9));
  const uint32_t shape = rng() % 4;
  uint32_t declared = static_cast<uint32_t>(audio.size());
  if (shape == 1) declared += 1 + rng() % 5000;           // more than the file holds
  if (shape == 2 && declared > 0) declared -= rng() % declared;  // less: trailing bytes follow
  builder.chunkDeclaring("data", declared, audio, shape != 1);
  if (shape != 1 && rng() % 2) builder.chunk("junk", randomBytes(rng, 1 + rng() % 300));
  RandomFile file;
  file.path = folder().write("random-" + std::to_string(seed) + "-" + std::to_string(l.bits) +
                                 "-" + std::to_string(l.channels) + ".wav",
                             builder.bytes());
  file.label = name(l) + ", " + std::to_string(audio.size()) + " data bytes declared as " +
                     std::to_string(declared) + ", seed " + std::to_string(seed);
  return file;
}

// Two readers of one file, one through ReadFrames and one through the
// per-sample path, given the same seeks and reads: positions at the start,
// near and past the data end, before the beginning, and runs that go on
// from where the last one ended. The reader converts on the path chosen at
// load, so each format once.
TEST(WaveReaderRuns, PositionedReadsMatchSeekAndReadBitForBit) {
  for (uint32_t seed = 1; seed <= kStartingValues / 4; ++seed) {
    std::mt19937 rng(seed);
    for (size_t k = 0; k < kSse2Layouts; ++k) {
      const Layout& l = kLayouts[k];
      const RandomFile file = randomFile(rng, l, seed);
      WaveFile fast, reference;
      ASSERT_EQ(fast.Open(file.path.c_str()), WAV_OK) << file.label;
      ASSERT_EQ(reference.Open(file.path.c_str()), WAV_OK) << file.label;
      const int32_t count = fast.FrameCount();
      ASSERT_EQ(count, reference.FrameCount()) << file.label;
      for (int step = 0; step < 40; ++step) {
        if (rng() % 3 != 0) {  // else the run goes on from the last one
          int32_t frame;
          switch (rng() % 6) {
            case 0: frame = static_cast<int32_t>(rng() % (count + 1)); break;
            case 1: frame = count - static_cast<int32_t>(rng() % 1030); break;
            case 2: frame = count + static_cast<int32_t>(rng() % 5); break;
            case 3: frame = -static_cast<int32_t>(rng() % 4); break;
            case 4: frame = static_cast<int32_t>(rng() % 8); break;
            default: frame = static_cast<int32_t>(rng() & 0x7FFFFFFF); break;
          }
          fast.SeekFrame(frame);
          reference.SeekFrame(frame);
        }
        const int32_t n = rng() % 5 == 0 ? 1024 : 1 + static_cast<int32_t>(rng() % 1100);
        std::vector<float> left(n + 4, kUntouched), right(n + 4, kUntouched);
        std::vector<float> left_ref(left), right_ref(right);
        const int32_t got = fast.ReadFrames(left.data(), right.data(), n);
        const int32_t got_ref = reference.ReadFramesPerSample(left_ref.data(), right_ref.data(), n);
        ASSERT_EQ(got, got_ref) << file.label << ", step " << step << ", " << n << " frames";
        ASSERT_TRUE(sameBits(left, left_ref)) << file.label << ", step " << step;
        ASSERT_TRUE(sameBits(right, right_ref)) << file.label << ", step " << step;
      }
    }
  }
}

}  // namespace
