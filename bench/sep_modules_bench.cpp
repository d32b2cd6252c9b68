// The second-interface modules through the record's process entry, each
// beside memcpy of the same output buffers in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "memcpy_floor.h"
#include "sep_test_host.h"

namespace {

using sep_test::SepPluginFile;
using sep_test::SepTestInstance;

// Clock at 2 Hz, impulse every 16 cycles: both outputs written every sample.
void clock(benchmark::State& state) {
  const int32_t block = static_cast<int32_t>(state.range(0));
  SepPluginFile file(PLUGIN_CLOCK);
  SepTestInstance ticker(file, 6, block);
  std::fill(ticker.buffer(0).begin(), ticker.buffer(0).end(), 0.2f);  // Freq
  std::fill(ticker.buffer(2).begin(), ticker.buffer(2).end(), 1.6f);  // Cycles
  ticker.open();
  for (auto _ : state) {
    ticker.process(block);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * block);
}

void memcpy_clock(benchmark::State& state) { copyBlocks(state, 2); }

// Random generator with a Gate rise every 64 samples.
void random_generator(benchmark::State& state) {
  const int32_t block = static_cast<int32_t>(state.range(0));
  SepPluginFile file(PLUGIN_RANDOM_GENERATOR);
  SepTestInstance dice(file, 5, block);
  for (int32_t k = 0; k < block; ++k) dice.buffer(0)[static_cast<size_t>(k)] = (k % 64) < 32 ? 1.0f : 0.0f;
  std::fill(dice.buffer(1).begin(), dice.buffer(1).end(), 1.0f);  // Level
  std::fill(dice.buffer(3).begin(), dice.buffer(3).end(), 0.1f);  // Seed
  dice.open();
  for (auto _ : state) {
    dice.process(block);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * block);
}

void memcpy_random_generator(benchmark::State& state) { copyBlocks(state, 1); }

}  // namespace

BENCHMARK(clock)->Arg(1024);
BENCHMARK(memcpy_clock)->Arg(1024);
BENCHMARK(random_generator)->Arg(1024);
BENCHMARK(memcpy_random_generator)->Arg(1024);
BENCHMARK_MAIN();
