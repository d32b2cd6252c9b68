// The pulse counter through the engine's direct process call, with no edge and
// with an edge every 8 samples, each beside memcpy of the same input buffer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "memcpy_floor.h"
#include "host/patch.h"

namespace {

constexpr int32_t kIn = 0, kEnd = 2, kActive = 6;

// Opened through the stand-in host, then called as the engine calls a
// process entry; the engine's callback answers each announcement.
void count(benchmark::State& state, uint32_t period) {
  const int32_t block = static_cast<int32_t>(state.range(0));
  host::Patch patch(44100.0f, block);
  auto& counter = patch.add(PLUGIN_PULSE_COUNTER);
  counter.set(kActive, 1);
  counter.set(kEnd, 64);
  counter.stream(kIn, [period](uint32_t c) { return period && c % period == 0 ? 1.0f : 0.0f; });
  patch.open();
  patch.run(static_cast<uint64_t>(block) * 2);
  for (auto _ : state) {
    counter.processNow(0, block);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * block);
}

void pulse_counter_no_edge(benchmark::State& state) { count(state, 0); }
void pulse_counter_edge_every_8(benchmark::State& state) { count(state, 8); }

void memcpyFloor(benchmark::State& state) { copyBlocks(state, 1); }

void memcpy_pulse_counter_no_edge(benchmark::State& state) { memcpyFloor(state); }
void memcpy_pulse_counter_edge_every_8(benchmark::State& state) { memcpyFloor(state); }

}  // namespace

BENCHMARK(pulse_counter_no_edge)->Arg(1024);
BENCHMARK(memcpy_pulse_counter_no_edge)->Arg(1024);
BENCHMARK(pulse_counter_edge_every_8)->Arg(1024);
BENCHMARK(memcpy_pulse_counter_edge_every_8)->Arg(1024);
BENCHMARK_MAIN();
