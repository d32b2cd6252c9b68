// libFuzzer target: the input is a WAVE file, read by WaveFile alone over a
// file held in memory (memory_file_io.cpp).
//
// A file that opens is read forward in runs of every length 1, 2, 3, ... to
// its end, backward from its end the same way, and at positions and lengths
// taken from its last bytes, inside the data, at its end and far beyond.
// Every read must be one read at the run's offset, convert exactly the
// frames that lie both in the data chunk and in the file, each equal to the
// sample decoded here from the input's bytes, and leave the caller's arrays
// past n untouched. A file
// that does not open must answer no frames. The same file is then opened
// again with one failing read, during the chunk scan or at the first run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fixtures/sample_scale.h"
#include "memory_file_io.h"
#include "wave_file.h"

namespace {

constexpr const char* kName = "input.wav";
constexpr int32_t kLongest = 4096;  // frames; runs beyond the window's 1024 too
constexpr int32_t kGuard = 8;
constexpr float kUntouched = -7.0f;

constexpr size_t kLargestInput = 1 << 16;
float g_left[kLongest + kGuard];
float g_right[kLongest + kGuard];
// Every frame of the input as decoded here; no more than 2 bytes each.
float g_expected_left[kLargestInput / 2];
float g_expected_right[kLargestInput / 2];

[[noreturn]] void fail(const char* what, int64_t a = 0, int64_t b = 0) {
  std::fprintf(stderr, "%s (%lld, %lld)\n", what, static_cast<long long>(a),
               static_cast<long long>(b));
  std::abort();
}

using fixtures::k16;
using fixtures::k24;

float decode(const uint8_t* p, int32_t bytes) {
  if (bytes == 2) {
    const int32_t raw = p[0] | p[1] << 8;
    return static_cast<float>(raw >= 0x8000 ? raw - 0x10000 : raw) * k16;
  }
  const int32_t raw = p[0] | p[1] << 8 | p[2] << 16;
  return static_cast<float>(raw >= 0x800000 ? raw - 0x1000000 : raw) * k24;
}

uint64_t mix(uint64_t x) {  // splitmix64's finaliser
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

struct Reader {
  const uint8_t* data;
  int64_t size;
  WaveFile& wave;
  int32_t align = 0;        // bytes per frame, learnt from the first read
  int64_t data_start = -1;  // file offset of frame 0, likewise
  int32_t readable = 0;     // frames both in the data chunk and in the file

  // Reads n frames at frame p (where the reader's position must be) and
  // checks the run; returns how many frames came back.
  int32_t run(int64_t p, int32_t n) {
    for (int32_t i = n; i < n + kGuard; ++i) g_left[i] = g_right[i] = kUntouched;
    const uint32_t reads_before = memory_file::record().reads;
    const uint32_t reads_at_before = memory_file::record().reads_at;
    const int32_t got = wave.ReadFrames(g_left, g_right, n);
    const memory_file::Record& rec = memory_file::record();
    // One read at the run's offset, nothing else.
    if (rec.reads != reads_before + 1 || rec.reads_at != reads_at_before + 1)
      fail("reads of one run", rec.reads - reads_before, rec.reads_at - reads_at_before);
    if (got < 0 || got > n) fail("more frames than asked", got, n);
    for (int32_t i = n; i < n + kGuard; ++i)
      if (g_left[i] != kUntouched || g_right[i] != kUntouched) fail("written past n", i, n);

    if (align == 0) learn(n, rec);
    if (rec.last_read_count != static_cast<uint64_t>(n) * align)
      fail("bytes asked for", rec.last_read_count, n);
    if (rec.last_read_offset != data_start + p * align)
      fail("read position", rec.last_read_offset, p);

    const int64_t expected = p >= readable ? 0 : readable - p < n ? readable - p : n;
    if (got != expected) fail("frames returned", got, expected);
    if (got > 0 && (std::memcmp(g_left, g_expected_left + p, got * sizeof(float)) != 0 ||
                    std::memcmp(g_right, g_expected_right + p, got * sizeof(float)) != 0))
      fail("sample values of the run at", p, n);
    return got;
  }

  void learn(int32_t n, const memory_file::Record& rec) {
    if (rec.last_read_count % n != 0) fail("bytes asked for", rec.last_read_count, n);
    align = static_cast<int32_t>(rec.last_read_count / n);
    if (align != 2 && align != 3 && align != 4 && align != 6) fail("block alignment", align);
    data_start = rec.last_read_offset;
    if (data_start < 12 + 8 + 16 + 8 || data_start > size) fail("data start", data_start, size);
    // Frame 0 follows a data chunk header declaring the frame count.
    const uint8_t* header = data + data_start - 8;
    if (std::memcmp(header, "data", 4) != 0) fail("no data chunk header before frame 0", data_start);
    const uint32_t declared = header[4] | header[5] << 8 | header[6] << 16 |
                              static_cast<uint32_t>(header[7]) << 24;
    if (wave.FrameCount() != static_cast<int32_t>(declared / align))
      fail("frame count of the data chunk", wave.FrameCount(), declared);
    const int64_t in_file = (size - data_start) / align;
    readable = static_cast<int32_t>(in_file < wave.FrameCount() ? in_file : wave.FrameCount());
    const int32_t width = align == 2 || align == 4 ? 2 : 3;
    const bool stereo = align == 2 * width;
    for (int32_t i = 0; i < readable; ++i) {
      const uint8_t* frame = data + data_start + static_cast<int64_t>(i) * align;
      g_expected_left[i] = decode(frame, width);
      g_expected_right[i] = stereo ? decode(frame + width, width) : g_expected_left[i];
    }
  }

  void seekAndRun(int64_t p, int32_t n) {
    wave.SeekFrame(static_cast<int32_t>(p));
    run(p, n);
  }
};

// Returns the layout the reads revealed.
Reader exercise(WaveFile& wave, const uint8_t* data, size_t size) {
  const int32_t frames = wave.FrameCount();
  const int32_t rate = wave.SampleRate();
  const int32_t loop_start = wave.LoopStart();
  const int32_t loop_end = wave.LoopEnd();
  if (frames < 0) fail("frame count", frames);
  if (rate <= 0) fail("sample rate", rate);

  // Forward from where Open leaves the position, the data's first frame.
  Reader reader{data, static_cast<int64_t>(size), wave};
  int64_t p = 0;
  for (int32_t n = 1;; n = n == kLongest ? 1 : n + 1) {
    const int32_t got = reader.run(p, n);
    p += got;
    if (got < n) break;
  }

  // Backward from the end, as reverse play asks for its windows.
  int64_t end = reader.readable;
  for (int32_t n = 1; end > 0; n = n == kLongest ? 1 : n + 1) {
    const int32_t take = end < n ? static_cast<int32_t>(end) : n;
    reader.seekAndRun(end - take, take);
    end -= take;
  }

  // Positions and lengths from the input's last bytes.
  uint64_t seed = size;
  if (size >= 8) {
    uint64_t tail;
    std::memcpy(&tail, data + size - 8, sizeof tail);
    seed ^= tail;
  }
  const int64_t r = reader.readable;
  const int64_t positions[] = {0, r / 2, r - 1, r, r + 1, frames - 1, frames, frames + 1,
                               0x7FFFFFFF};
  for (int probe = 0; probe < 6; ++probe) {
    seed = mix(seed + probe);
    int64_t at = (seed & 1) ? positions[(seed >> 1) % 9] : static_cast<int64_t>((seed >> 8) % (r + 2));
    if (at < 0) at = 0;
    if (at > 0x7FFFFFFF) at = 0x7FFFFFFF;
    const int32_t lengths[] = {1, 2, 1023, 1024, 1025, kLongest,
                               static_cast<int32_t>(r - at > 0 && r - at < kLongest ? r - at : 1),
                               static_cast<int32_t>(r - at >= 0 && r - at < kLongest ? r - at + 1 : 2)};
    const int32_t n = ((seed >> 40) & 3) == 0 ? lengths[(seed >> 41) % 8]
                                       : 1 + static_cast<int32_t>((seed >> 44) % 64);
    reader.seekAndRun(at, n);
  }

  if (wave.FrameCount() != frames || wave.SampleRate() != rate ||
      wave.LoopStart() != loop_start || wave.LoopEnd() != loop_end)
    fail("queries changed by reads");
  return reader;
}

// A reader that did not open answers no frames and writes nothing.
void expectNoFrames(WaveFile& wave) {
  if (wave.FrameCount() != 0) fail("frame count of a file that did not open", wave.FrameCount());
  wave.SeekFrame(0);
  g_left[0] = g_right[0] = kUntouched;
  if (wave.ReadFrames(g_left, g_right, 16) != 0) fail("frames of a file that did not open");
  if (g_left[0] != kUntouched || g_right[0] != kUntouched) fail("written by a failed reader");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kLargestInput) return 0;
  memory_file::install(kName, data, size);
  WaveOpenResult result;
  uint32_t open_reads;
  int32_t align = 0;
  int64_t data_start = 0;
  int32_t readable = 0;
  {
    WaveFile wave;
    result = wave.Open(kName);
    open_reads = memory_file::record().reads;
    if (result < WAV_OK || result > WAV_READ_ERROR || result == WAV_CANNOT_OPEN)
      fail("open result", result);
    if (result == WAV_OK) {
      const Reader layout = exercise(wave, data, size);
      align = layout.align;
      data_start = layout.data_start;
      readable = layout.readable;
    } else {
      expectNoFrames(wave);
    }
  }
  if (memory_file::record().opens != 1 || memory_file::record().closes != 1)
    fail("file not closed", memory_file::record().opens, memory_file::record().closes);

  {
    WaveFile missing;
    if (missing.Open("other.wav") != WAV_CANNOT_OPEN) fail("a missing file opened");
    expectNoFrames(missing);
  }
  if (memory_file::record().opens != 1) fail("a missing file was opened");

  // One read fails: somewhere in the scan, or the first run after it.
  const uint32_t failing = 1 + static_cast<uint32_t>(mix(size) % (open_reads + 1));
  memory_file::install(kName, data, size);
  memory_file::failRead(failing);
  {
    WaveFile wave;
    const WaveOpenResult again = wave.Open(kName);
    if (failing <= open_reads) {
      const WaveOpenResult expected = failing == 1 ? WAV_NOT_RIFF_WAVE : WAV_READ_ERROR;
      if (again != expected) fail("open result with a failing read", again, expected);
      expectNoFrames(wave);
    } else if (again != result) {
      fail("open result changed", again, result);
    } else if (result == WAV_OK) {
      g_left[0] = g_right[0] = kUntouched;
      if (wave.ReadFrames(g_left, g_right, 1) != 0) fail("frames from a failing read");
      if (g_left[0] != kUntouched || g_right[0] != kUntouched) fail("written by a failing read");
      // The next reads go on as if nothing had happened.
      Reader reader{data, static_cast<int64_t>(size), wave, align, data_start, readable};
      reader.seekAndRun(0, 7);
    }
  }
  if (memory_file::record().opens != memory_file::record().closes) fail("file not closed");
  return 0;
}
