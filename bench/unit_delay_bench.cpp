// The one-sample delay through the engine's direct process call, beside memcpy of
// the same buffer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "memcpy_floor.h"
#include "host/patch.h"

namespace {

void unit_delay(benchmark::State& state) {
  const int32_t block = static_cast<int32_t>(state.range(0));
  host::Patch patch(44100.0f, block);
  auto& delay = patch.add(PLUGIN_UNIT_DELAY);
  delay.set("Active", 1);
  // A sawtooth from 0 to 0.99 that repeats every 100 samples, so neighbouring input samples always
  // differ.
  delay.stream(0, [](uint32_t c) { return static_cast<float>(c % 100) * 0.01f; });
  patch.open();
  // Two blocks run before the timed loop, which keeps the opening of the patch and its first
  // blocks out of the figure.
  patch.run(static_cast<uint64_t>(block) * 2);
  for (auto _ : state) {
    delay.processNow(0, block);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * block);
}

void memcpy_unit_delay(benchmark::State& state) { copyBlocks(state, 1); }

}  // namespace

// Each argument is both the patch's block size and the samples per timed call.
BENCHMARK(unit_delay)->Arg(64)->Arg(1024);
BENCHMARK(memcpy_unit_delay)->Arg(64)->Arg(1024);
BENCHMARK_MAIN();
