// What the stand-in host's engine costs on top of the modules it drives: a
// chain of N one-sample delays run block by block through Patch::runBlock,
// beside the same N process routines called directly in signal order (the
// floor "direct_host_overhead/N").
//
// Building and opening the patch, and its first blocks, happen before the
// timed loop, so only the steady state is measured: the statuses of open
// travel down the chain one sample per delay, each block split at them,
// and every delay then counts down a block before it settles. The counter
// "per_instance_block" is the time of one block divided by N, in seconds; it
// stays flat when the engine's cost grows linearly with the patch.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "delay_chain.h"
#include "plugin_interface/first_interface.h"

namespace {

using bench::delayChain;
using bench::kBlock;

void setCounters(benchmark::State& state, const host::Patch& patch, int64_t count) {
  state.SetItemsProcessed(state.iterations() * count * kBlock);
  // Delays whose output still streams; the others have settled and return
  // without writing, which makes their blocks cheaper.
  int64_t streaming = 0;
  for (auto* instance : patch.order())
    if (instance->lastStatus(instance->pin("Out")) == PS_STREAMING) ++streaming;
  state.counters["streaming"] = static_cast<double>(streaming);
  state.counters["per_instance_block"] = benchmark::Counter(
      static_cast<double>(count),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["instances"] = static_cast<double>(count);
}

void host_overhead(benchmark::State& state) {
  const int64_t count = state.range(0);
  auto patch = delayChain(count);
  for (auto _ : state) {
    patch->runBlock(kBlock);
    benchmark::ClobberMemory();
  }
  setCounters(state, *patch, count);
}

void direct_host_overhead(benchmark::State& state) {
  const int64_t count = state.range(0);
  auto patch = delayChain(count);
  std::vector<const SEM_MODULE*> records;
  for (auto* instance : patch->order())
    records.push_back(static_cast<const SEM_MODULE*>(instance->dspRecord()));
  for (auto _ : state) {
    for (const SEM_MODULE* record : records) record->process(record->module, 0, kBlock);
    benchmark::ClobberMemory();
  }
  setCounters(state, *patch, count);
}

}  // namespace

BENCHMARK(host_overhead)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(direct_host_overhead)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK_MAIN();
