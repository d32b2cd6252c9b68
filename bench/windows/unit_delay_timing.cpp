// The one-sample delay through the engine's direct process call, beside
// memcpy of the same block; the same cases as the Linux build's
// unit_delay_bench.
#include <memory>
#include <string>

#include "host/patch.h"
#include "timing_loop.h"

namespace {

timing::Case unitDelay(int32_t block) {
  auto patch = std::make_shared<host::Patch>(44100.0f, block);
  auto& delay = patch->add(PLUGIN_UNIT_DELAY);
  delay.set("Active", 1);
  delay.stream(0, [](uint32_t c) { return static_cast<float>(c % 100) * 0.01f; });
  patch->open();
  patch->run(static_cast<uint64_t>(block) * 2);
  return {"unit_delay/" + std::to_string(block), block,
          [patch, &delay, block] { delay.processNow(0, block); }};
}

}  // namespace

int main() {
  std::vector<timing::Case> cases;
  for (int32_t block : {64, 1024}) {
    cases.push_back(unitDelay(block));
    cases.push_back(timing::memcpyFloor("memcpy_unit_delay/" + std::to_string(block), block));
  }
  return timing::run(cases);
}
