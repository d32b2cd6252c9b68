// The second-interface modules through the record's process entry, each
// beside memcpy of the same output buffers in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "memcpy_floor.h"
#include "host/raw/second_interface_module.h"

namespace {

using host::raw::Host;
using host::raw::SepModule;

// Clock at 2 Hz, impulse every 16 cycles: both outputs written every sample.
void clock(benchmark::State& state) {
  const int32_t block = static_cast<int32_t>(state.range(0));
  auto file = host::PluginFile::open(PLUGIN_CLOCK);
  Host host(6, block);
  host.keep_calls = false;  // the log would grow with every block
  SepModule ticker(*file, &host);
  std::fill(host.buffer(0).begin(), host.buffer(0).end(), 0.2f);  // Freq
  std::fill(host.buffer(2).begin(), host.buffer(2).end(), 1.6f);  // Cycles
  ticker.open();
  for (auto _ : state) {
    ticker.runBlock(block);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * block);
}

void memcpy_clock(benchmark::State& state) { copyBlocks(state, 2); }

// Random generator with a Gate rise every 64 samples.
void random_generator_edge_every_64(benchmark::State& state) {
  const int32_t block = static_cast<int32_t>(state.range(0));
  auto file = host::PluginFile::open(PLUGIN_RANDOM_GENERATOR);
  Host host(5, block);
  host.keep_calls = false;
  SepModule dice(*file, &host);
  for (int32_t k = 0; k < block; ++k) host.buffer(0)[static_cast<size_t>(k)] = (k % 64) < 32 ? 1.0f : 0.0f;
  std::fill(host.buffer(1).begin(), host.buffer(1).end(), 1.0f);  // Level
  std::fill(host.buffer(3).begin(), host.buffer(3).end(), 0.1f);  // Seed
  dice.open();
  for (auto _ : state) {
    dice.runBlock(block);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * block);
}

void memcpy_random_generator_edge_every_64(benchmark::State& state) { copyBlocks(state, 1); }

}  // namespace

BENCHMARK(clock)->Arg(1024);
BENCHMARK(memcpy_clock)->Arg(1024);
BENCHMARK(random_generator_edge_every_64)->Arg(1024);
BENCHMARK(memcpy_random_generator_edge_every_64)->Arg(1024);
BENCHMARK_MAIN();
