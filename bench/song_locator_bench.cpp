// The transport reporter through the engine's direct process call, every output
// connected and the transport playing, beside memcpy of its six output
// buffers. In the steady state measured here the held outputs have been
// handed to the host: the cost is the time record and the two ramps.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "memcpy_floor.h"
#include "host/patch.h"

namespace {

constexpr int kOutputs = 6;

void song_locator(benchmark::State& state) {
  const int32_t block = static_cast<int32_t>(state.range(0));
  host::HostAnswers answers;
  for (int32_t pin = 1; pin <= kOutputs; ++pin) answers.connected[pin] = true;
  host::Patch patch(44100.0f, block);
  auto& locator = patch.add(PLUGIN_SONG_LOCATOR, "", answers);
  patch.transport().setTempo(128.0, 0);
  patch.transport().setPlaying(true, 0);
  patch.open();
  patch.run(static_cast<uint64_t>(block) * 4);
  for (auto _ : state) {
    locator.processNow(0, block);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * block);
}

void memcpy_song_locator(benchmark::State& state) { copyBlocks(state, kOutputs); }

}  // namespace

BENCHMARK(song_locator)->Arg(64)->Arg(1024);
BENCHMARK(memcpy_song_locator)->Arg(64)->Arg(1024);
BENCHMARK_MAIN();
