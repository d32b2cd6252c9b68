// MW-Dice through the record's process entry with a Gate rise every 64
// samples, beside memcpy of the same block; the same case as the Linux
// build's sep_modules_bench.
#include <algorithm>
#include <memory>

#include "host/raw/second_interface_module.h"
#include "timing_loop.h"

namespace {

using host::raw::Host;
using host::raw::SepModule;

constexpr int32_t kBlock = 1024;

timing::Case diceEdgeEvery64() {
  struct Rig {
    std::shared_ptr<host::PluginFile> file = host::PluginFile::open(PLUGIN_RANDOM_GENERATOR);
    Host host{5, kBlock};
    SepModule dice{*file, &host};
  };
  auto rig = std::make_shared<Rig>();
  rig->host.keep_calls = false;  // the log would grow with every block
  for (int32_t k = 0; k < kBlock; ++k) rig->host.buffer(0)[static_cast<size_t>(k)] = (k % 64) < 32 ? 1.0f : 0.0f;
  std::fill(rig->host.buffer(1).begin(), rig->host.buffer(1).end(), 1.0f);  // Level
  std::fill(rig->host.buffer(3).begin(), rig->host.buffer(3).end(), 0.1f);  // Seed
  rig->dice.open();
  return {"random_generator_edge_every_64/1024", kBlock, [rig] { rig->dice.runBlock(kBlock); }};
}

}  // namespace

int main() {
  std::vector<timing::Case> cases;
  cases.push_back(diceEdgeEvery64());
  cases.push_back(timing::memcpyFloor("memcpy_random_generator_edge_every_64/1024", kBlock));
  return timing::run(cases);
}
