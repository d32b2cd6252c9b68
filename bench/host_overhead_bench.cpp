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

#include "host/patch.h"
#include "host/plugin_file.h"
#include "plugin_interface/first_interface.h"

namespace {

constexpr int32_t kBlock = 64;
// Samples run before timing: past the last status of open and the
// count-down that follows it.
uint64_t warmUpSamples(int64_t count) {
  const uint64_t settled = static_cast<uint64_t>(count) + 4 * kBlock;
  return (settled + kBlock - 1) / kBlock * kBlock;
}

// A minute of a sawtooth for the first delay's input, copied into its
// buffer block by block (past its end the last sample holds).
std::vector<float> ramp() {
  std::vector<float> samples(44100 * 60);
  for (size_t k = 0; k < samples.size(); ++k) samples[k] = static_cast<float>(k % 100) * 0.01f;
  return samples;
}

// A chain of `count` delays, Active ON, the first fed by a streaming signal;
// opened and run for a few blocks.
std::unique_ptr<host::Patch> delayChain(int64_t count) {
  auto patch = std::make_unique<host::Patch>(44100.0f, kBlock);
  auto file = host::PluginFile::open(PLUGIN_UNIT_DELAY);
  host::Instance* previous = nullptr;
  for (int64_t k = 0; k < count; ++k) {
    auto& delay = patch->add(file, "delay" + std::to_string(k));
    delay.set("Active", 1);
    if (previous)
      patch->connect(*previous, "Out", delay, "Signal In");
    else
      delay.streamSamples(delay.pin("Signal In"), ramp());
    previous = &delay;
  }
  patch->open();
  patch->run(warmUpSamples(count));
  return patch;
}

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
