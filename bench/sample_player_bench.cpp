// The sample player's costs: the WAVE reader in runs of 1024 frames beside
// libsndfile reading the same file (its floor), and the whole player per
// output sample beside memcpy of the same outputs.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/temp_folder.h"
#include "fixtures/wav_builder.h"
#include "host/patch.h"
#include "stereo_wave_file.h"
#include "wave_file.h"

namespace {

using namespace fixtures;

constexpr int32_t kRun = 1024;
constexpr int32_t kSeconds = 10;
constexpr int32_t kRate = 44100;
constexpr int32_t kFrames = kSeconds * kRate;

// A 10-second stereo file of the given width, written once per width.
const std::string& stereoFile(uint16_t bits) {
  // Being static, the folder outlives each benchmark run, so a path handed out once stays usable
  // by the later benchmarks that read the same file.
  static const TempFolder folder;
  static std::string paths[2];
  // Slot 1 serves every width other than 16, so only one such width may be used per process: after
  // a call with 24, a call with 32 would get the 24-bit file back.
  std::string& path = paths[bits == 16 ? 0 : 1];
  if (path.empty())
    path = folder.write("stereo" + std::to_string(bits) + ".wav",
                        stereoWaveBytes(bits, kFrames, kRate));
  return path;
}

void waveRead(benchmark::State& state, uint16_t bits) {
  const int32_t run = static_cast<int32_t>(state.range(0));
  WaveFile wave;
  if (wave.Open(stereoFile(bits).c_str()) != WAV_OK) {
    state.SkipWithError("the file does not open");
    return;
  }
  std::vector<float> left(run), right(run);
  int32_t frame = 0;
  for (auto _ : state) {
    // Starts over when a full run no longer fits, so each timed read asks for the same number of
    // frames. With runs of 1024, 430 fit in the 441000 frames; at frame 440320 the next would end
    // at 441344, so the last 680 frames are not read.
    if (frame + run > kFrames) frame = 0;
    wave.SeekFrame(frame);
    benchmark::DoNotOptimize(wave.ReadFrames(left.data(), right.data(), run));
    benchmark::ClobberMemory();
    frame += run;
  }
  state.SetItemsProcessed(state.iterations() * run);
}

void sndfileRead(benchmark::State& state, uint16_t bits) {
  const int32_t run = static_cast<int32_t>(state.range(0));
  // Zeroed because libsndfile wants the format field to be 0 when it opens a file for reading,
  // except for raw files.
  SF_INFO info{};
  SNDFILE* file = sf_open(stereoFile(bits).c_str(), SFM_READ, &info);
  if (!file) {
    state.SkipWithError("libsndfile does not open the file");
    return;
  }
  // Two floats per stereo frame, since sf_readf_float counts frames, not floats. The channels stay
  // interleaved here, while waveRead gets them in two arrays.
  std::vector<float> interleaved(static_cast<size_t>(run) * 2);
  sf_count_t frame = 0;
  for (auto _ : state) {
    if (frame + run > kFrames) frame = 0;
    // Seeks before each read although the reads are sequential, as waveRead does, so both timings
    // include a seek.
    sf_seek(file, frame, SEEK_SET);
    benchmark::DoNotOptimize(sf_readf_float(file, interleaved.data(), run));
    benchmark::ClobberMemory();
    frame += run;
  }
  sf_close(file);
  state.SetItemsProcessed(state.iterations() * run);
}

void wave_read_16(benchmark::State& state) { waveRead(state, 16); }
void sndfile_wave_read_16(benchmark::State& state) { sndfileRead(state, 16); }
void wave_read_24(benchmark::State& state) { waveRead(state, 24); }
void sndfile_wave_read_24(benchmark::State& state) { sndfileRead(state, 24); }

BENCHMARK(wave_read_16)->Arg(kRun);
BENCHMARK(sndfile_wave_read_16)->Arg(kRun);
BENCHMARK(wave_read_24)->Arg(kRun);
BENCHMARK(sndfile_wave_read_24)->Arg(kRun);

// The whole player on the 24-bit stereo file, repeating over it: args are
// the pitch in millivolts and the direction (0 Fwd, 1 Rev).
void sample_player(benchmark::State& state) {
  constexpr int32_t kBlock = 1024;
  // 10000 mV maps to 1.0, so the arguments 5000 and 7500 set the pin to 0.5 and 0.75.
  const float pitch = static_cast<float>(state.range(0)) / 10000.0f;
  const int16_t direction = static_cast<int16_t>(state.range(1));
  const std::string& path = stereoFile(24);
  host::Patch patch(static_cast<float>(kRate), kBlock);
  auto& player = patch.add(PLUGIN_SAMPLE_PLAYER);
  player.setText(player.pin("Wave File in"), path);
  player.stream(player.pin("Gate"), [](uint32_t) { return 1.0f; });
  player.set(player.pin("Pitch"), pitch);
  player.set(player.pin("Direction"), direction);
  patch.open();
  patch.run(kBlock * 2);
  for (auto _ : state) {
    player.processNow(0, kBlock);
    benchmark::ClobberMemory();
  }
  // Counts one item per sample position, not per output buffer; memcpy_sample_player counts the
  // same way, so the two rates compare directly.
  state.SetItemsProcessed(state.iterations() * kBlock);
}

// Copying the four output blocks the player writes.
void memcpy_sample_player(benchmark::State& state) {
  constexpr size_t kBlock = 1024;
  std::vector<float> from(kBlock * 4, 0.25f), to(kBlock * 4);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(float));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kBlock));
}

BENCHMARK(sample_player)->Args({5000, 0})->Args({7500, 0})->Args({5000, 1});
// The arguments are not read by the copy; they repeat the player's so that each of its rows has a
// floor with the same suffix.
BENCHMARK(memcpy_sample_player)->Args({5000, 0})->Args({7500, 0})->Args({5000, 1});

}  // namespace

BENCHMARK_MAIN();
