// The reader's runs on the audio thread allocate nothing: every allocation
// of this program is counted, and a file that opened reads runs of the
// sample window's sizes without one.
#include "wave_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "fixtures/temp_folder.h"
#include "fixtures/wav_builder.h"

namespace {
// Constant-initialized, so allocations made by other static initializers before main can already
// count into it.
std::atomic<int> g_allocations{0};

// Every replaced operator new ends here. A request for 0 bytes asks malloc for 1, since malloc(0)
// may return null and the throwing form would take that for a failure.
void* counted(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}
}  // namespace

void* operator new(std::size_t n) {
  if (void* p = counted(n)) return p;
  throw std::bad_alloc();
}
// Forwards to the scalar form, so an array allocation counts once.
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
// All the deletes call free because the news above take their memory from malloc; the two must
// stay paired.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace fixtures;

struct LayoutCase {
  const char* name;
  uint16_t channels;
  uint16_t bits;
};

const LayoutCase kLayouts[] = {
    {"mono16", 1, 16}, {"stereo16", 2, 16}, {"mono24", 1, 24}, {"stereo24", 2, 24}};

class WaveFileRunAllocations : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(WaveFileRunAllocations, NoneAfterOpenForRunsUpToTheWindowsSize) {
  const LayoutCase& c = GetParam();
  const TempFolder folder;
  Format format;
  format.channels = c.channels;
  format.bits = c.bits;
  const std::vector<int32_t> samples(size_t(5000) * c.channels, 7);
  WavBuilder wav;
  wav.format(format);
  wav.data(c.bits == 16 ? pcm16(samples) : pcm24(samples));
  const std::string path = folder.write(std::string(c.name) + ".wav", wav.bytes());

  WaveFile wave;
  ASSERT_EQ(wave.Open(path.c_str()), WAV_OK);
  std::vector<float> left(WaveFile::kMaxReadFrames), right(WaveFile::kMaxReadFrames);
  // The window's runs: a fresh read, continuations, a short one, a reverse refill.
  const int32_t runs[] = {1024, 1023, 1023, 1, 1024};
  // seeks[k] goes with runs[k]. The first four runs are contiguous: 0+1024=1024, +1023=2047,
  // +1023=3070, +1=3071; the last goes back to 1500. All end within the 5000 frames written, so
  // full reads are expected.
  const int32_t seeks[] = {0, 1024, 2047, 3070, 1500};
  int32_t frames = 0;
  // Taken after the file is open and both buffers exist, so their allocations stay out of the
  // difference.
  const int before = g_allocations.load();
  for (size_t k = 0; k < sizeof runs / sizeof runs[0]; ++k) {
    wave.SeekFrame(seeks[k]);
    frames += wave.ReadFrames(left.data(), right.data(), runs[k]);
  }
  // Read before the EXPECT lines, whose own allocations would otherwise be counted.
  const int allocations = g_allocations.load() - before;
  EXPECT_EQ(frames, 1024 + 1023 + 1023 + 1 + 1024) << "frames read";
  EXPECT_EQ(allocations, 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Layouts, WaveFileRunAllocations, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
