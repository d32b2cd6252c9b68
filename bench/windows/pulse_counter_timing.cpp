// The pulse counter through the engine's direct process call, with no edge
// and with an edge every 8 samples, each beside memcpy of the same block;
// the same cases as the Linux build's pulse_counter_bench.
#include <memory>
#include <string>

#include "process_case.h"

namespace {

constexpr int32_t kIn = 0, kEnd = 2, kActive = 6;
constexpr int32_t kBlock = 1024;

// Opened through the stand-in host; the engine's callback answers each
// announcement.
timing::Case count(uint32_t period, const std::string& name) {
  return timing::processCase(name, PLUGIN_PULSE_COUNTER, kBlock, [period](host::Instance& counter) {
    counter.set(kActive, 1);
    counter.set(kEnd, 64);
    counter.stream(kIn, [period](uint32_t c) { return period && c % period == 0 ? 1.0f : 0.0f; });
  });
}

}  // namespace

int main() {
  std::vector<timing::Case> cases;
  for (auto [period, name] : {std::pair<uint32_t, const char*>{0, "pulse_counter_no_edge/1024"},
                              {8, "pulse_counter_edge_every_8/1024"}}) {
    cases.push_back(count(period, name));
    cases.push_back(timing::memcpyFloor(std::string("memcpy_") + name, kBlock));
  }
  return timing::run(cases);
}
