// The contour shaper through the engine's direct process call, one case per
// curve at block 1024, each beside memcpy of the same block; the same cases
// as the Linux build's contour_shaper_bench.
#include <string>

#include "process_case.h"

namespace {

constexpr int32_t kIn = 0, kType = 1;
constexpr int32_t kBlock = 1024;

const char* const kCurveNames[] = {"Linear",   "Exp",      "Inv_Exp", "Exp2",      "Root",
                                   "Inv_Root", "Exp_Root", "S_Crv",   "Inv_S_Crv", "S_Crv2"};

// A streaming envelope-like input from 0 to 1: the module never sleeps.
timing::Case contour(int curve, const std::string& name) {
  return timing::processCase(name, PLUGIN_CONTOUR_SHAPER, kBlock, [curve](host::Instance& shaper) {
    shaper.set(kType, curve);
    shaper.stream(kIn, [](uint32_t c) { return static_cast<float>(c % 1000) * 0.001f; });
  });
}

}  // namespace

int main() {
  std::vector<timing::Case> cases;
  for (int curve = 0; curve < 10; ++curve) {
    const std::string name = std::string("contour_") + kCurveNames[curve] + "/1024";
    cases.push_back(contour(curve, name));
    cases.push_back(timing::memcpyFloor("memcpy_" + name, kBlock));
  }
  return timing::run(cases);
}
