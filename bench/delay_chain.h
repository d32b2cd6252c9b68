// A chain of one-sample delays as the host-overhead timings run it (the
// Linux build's host_overhead_bench and the Windows build's
// host_overhead_timing): Active ON, the first fed by a streaming sawtooth,
// opened and run past the statuses of open and the count-down after them,
// so that what is timed next is the steady state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/patch.h"
#include "host/plugin_file.h"

namespace bench {

constexpr int32_t kBlock = 64;
// Samples run before timing: past the last status of open and the
// count-down that follows it.
inline uint64_t warmUpSamples(int64_t count) {
  const uint64_t settled = static_cast<uint64_t>(count) + 4 * kBlock;
  return (settled + kBlock - 1) / kBlock * kBlock;
}

// A minute of a sawtooth for the first delay's input, copied into its
// buffer block by block (past its end the last sample holds).
inline std::vector<float> ramp() {
  std::vector<float> samples(44100 * 60);
  for (size_t k = 0; k < samples.size(); ++k) samples[k] = static_cast<float>(k % 100) * 0.01f;
  return samples;
}

// A chain of `count` delays, Active ON, the first fed by a streaming signal;
// opened and run for a few blocks.
inline std::unique_ptr<host::Patch> delayChain(int64_t count) {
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

}  // namespace bench
