// The one-sample delay through the engine's direct process call, beside
// memcpy of the same block; the same cases as the Linux build's
// unit_delay_bench.
#include <string>

#include "process_case.h"

namespace {

timing::Case unitDelay(int32_t block) {
  return timing::processCase("unit_delay/" + std::to_string(block), PLUGIN_UNIT_DELAY, block, [](host::Instance& delay) {
    delay.set("Active", 1);
    delay.stream(0, [](uint32_t c) { return static_cast<float>(c % 100) * 0.01f; });
  });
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
