// The floor most figures are measured beside, in the same run: memcpy of
// `buffers` blocks of state.range(0) floats, the least any module that
// writes that many outputs could cost.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

inline void copyBlocks(benchmark::State& state, int buffers) {
  const size_t block = static_cast<size_t>(state.range(0));
  std::vector<float> in(block * static_cast<size_t>(buffers), 0.5f), out(in.size());
  for (auto _ : state) {
    for (int k = 0; k < buffers; ++k)
      std::memcpy(out.data() + k * block, in.data() + k * block, block * sizeof(float));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(block));
}
