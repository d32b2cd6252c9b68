// What the engine costs on top of the modules it drives, in the Windows
// build: a chain of N one-sample delays run block by block through
// Patch::runBlock, beside the same N process routines called directly in
// signal order (the floor "direct_host_overhead/N"); the same cases as the
// Linux build's host_overhead_bench.
#include <memory>
#include <string>
#include <vector>

#include "delay_chain.h"
#include "plugin_interface/first_interface.h"
#include "timing_loop.h"

namespace {

using bench::kBlock;

timing::Case hostOverhead(int64_t count) {
  std::shared_ptr<host::Patch> patch = bench::delayChain(count);
  return {"host_overhead/" + std::to_string(count), count * kBlock, [patch] { patch->runBlock(kBlock); }};
}

timing::Case directHostOverhead(int64_t count) {
  std::shared_ptr<host::Patch> patch = bench::delayChain(count);
  auto records = std::make_shared<std::vector<const SEM_MODULE*>>();
  for (auto* instance : patch->order()) records->push_back(static_cast<const SEM_MODULE*>(instance->dspRecord()));
  return {"direct_host_overhead/" + std::to_string(count), count * kBlock, [patch, records] {
            for (const SEM_MODULE* record : *records) record->process(record->module, 0, kBlock);
          }};
}

}  // namespace

int main() {
  std::vector<timing::Case> cases;
  for (int64_t count : {1, 10, 100, 1000}) {
    cases.push_back(hostOverhead(count));
    cases.push_back(directHostOverhead(count));
  }
  return timing::run(cases);
}
