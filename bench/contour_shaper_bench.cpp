// The contour shaper through the engine's direct process call, one benchmark per
// curve, each beside memcpy of the same buffers in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "memcpy_floor.h"
#include "host/patch.h"

namespace {

constexpr int32_t kIn = 0, kType = 1, kOut = 2;

const char* const kCurveNames[] = {"Linear",   "Exp",      "Inv_Exp", "Exp2",      "Root",
                                   "Inv_Root", "Exp_Root", "S_Crv",   "Inv_S_Crv", "S_Crv2"};

// A streaming envelope-like input from 0 to 1: the module never sleeps.
void contour(benchmark::State& state, int curve) {
  const int32_t block = static_cast<int32_t>(state.range(0));
  host::Patch patch(44100.0f, block);
  auto& shaper = patch.add(PLUGIN_CONTOUR_SHAPER);
  shaper.set(kType, curve);
  shaper.stream(kIn, [](uint32_t c) { return static_cast<float>(c % 1000) * 0.001f; });
  patch.open();
  patch.run(static_cast<uint64_t>(block) * 2);
  for (auto _ : state) {
    shaper.processNow(0, block);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * block);
}

void memcpyFloor(benchmark::State& state) { copyBlocks(state, 1); }

}  // namespace

// Registered before main runs: one benchmark and one floor per curve.
const bool g_registered = [] {
  for (int curve = 0; curve < 10; ++curve) {
    const std::string name = std::string("contour_") + kCurveNames[curve];
    benchmark::RegisterBenchmark(name.c_str(), contour, curve)->Arg(1024);
    benchmark::RegisterBenchmark(("memcpy_" + name).c_str(), memcpyFloor)->Arg(1024);
  }
  return true;
}();

BENCHMARK_MAIN();
