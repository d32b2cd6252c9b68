// A small timing loop for the Windows build, where Google Benchmark is not
// available: each case runs in rounds of enough iterations to last about
// 20 ms, the fastest of several rounds counts, and the results are printed
// as Google Benchmark's JSON (name, real_time in ns per iteration,
// items_per_second), so that one table script reads both targets. Cases and
// their memcpy floors run in turn in the same process.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace timing {

// Keeps the compiler from dropping stores the timed code makes.
inline void clobberMemory() { __asm__ __volatile__("" : : : "memory"); }

struct Case {
  std::string name;
  int64_t items_per_iteration;
  std::function<void()> iteration;
};

struct Result {
  std::string name;
  double ns_per_iteration;
  double items_per_second;
};

inline double secondsFor(const Case& c, int64_t iterations) {
  const auto start = std::chrono::steady_clock::now();
  for (int64_t k = 0; k < iterations; ++k) {
    c.iteration();
    clobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline Result measure(const Case& c, int rounds = 7, double round_seconds = 0.02) {
  int64_t iterations = 1;
  while (secondsFor(c, iterations) < round_seconds / 4) iterations *= 2;
  iterations *= 4;
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) best = std::min(best, secondsFor(c, iterations));
  const double per_iteration = best / static_cast<double>(iterations);
  return {c.name, per_iteration * 1e9, static_cast<double>(c.items_per_iteration) / per_iteration};
}

// The floor: memcpy of `buffers` blocks of floats, one block at a time, as
// the Linux benchmarks' copyBlocks does.
inline Case memcpyFloor(const std::string& name, int32_t block, int buffers = 1) {
  const size_t size = static_cast<size_t>(block);
  auto in = std::make_shared<std::vector<float>>(size * static_cast<size_t>(buffers), 0.5f);
  auto out = std::make_shared<std::vector<float>>(in->size());
  return {name, block, [in, out, size, buffers] {
            for (int k = 0; k < buffers; ++k)
              std::memcpy(out->data() + k * size, in->data() + k * size, size * sizeof(float));
          }};
}

// Measures every case and prints the JSON to stdout.
inline int run(const std::vector<Case>& cases) {
  std::printf("{\n  \"context\": {\"library\": \"timing_loop\"},\n  \"benchmarks\": [\n");
  for (size_t k = 0; k < cases.size(); ++k) {
    const Result r = measure(cases[k]);
    std::printf("    {\"name\": \"%s\", \"run_type\": \"iteration\", \"time_unit\": \"ns\", "
                "\"real_time\": %.6g, \"items_per_second\": %.6g}%s\n",
                r.name.c_str(), r.ns_per_iteration, r.items_per_second,
                k + 1 < cases.size() ? "," : "");
  }
  std::printf("  ]\n}\n");
  return 0;
}

}  // namespace timing
