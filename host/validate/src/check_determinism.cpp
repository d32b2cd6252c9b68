// 8. Determinism: two instances fed the same inputs and events, and the same
// render made twice, give identical outputs. A difference is a warning: a
// random source may be meant.
#include <sstream>

#include "checks.h"
#include "watchdog.h"

namespace validate {
namespace {

constexpr uint32_t kSamples = 3000;

struct TwoInstances {
  std::vector<std::vector<float>> first, second;  // per output pin
};

TwoInstances render(const CheckContext& context, const std::shared_ptr<host::PluginFile>& file,
                    const Scenario& s, int32_t block, Findings& f, const std::string& where) {
  Rig rig(file, 44100.0f, block, 2, f, context.rigOptions());
  rig.setContext(where);
  for (int k = 0; k < 2; ++k) applyInitial(rig.at(k), s);
  rig.open();
  for (int k = 0; k < 2; ++k) applyChanges(rig.at(k), s);
  rig.run(kSamples);
  TwoInstances r;
  for (int32_t pin : outputPins(rig.pins())) {
    r.first.push_back(rig.recording(0, pin));
    r.second.push_back(rig.recording(1, pin));
  }
  return r;
}

void compare(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b,
             const std::vector<host::PinInfo>& pins, const std::string& what, Findings& f) {
  const auto outs = outputPins(pins);
  for (size_t k = 0; k < outs.size(); ++k) {
    const long at = firstDifference(a[k], b[k]);
    if (at < 0) continue;
    std::ostringstream s;
    s << what << ": output \"" << pins[outs[k]].label << "\" differs from sample " << at << " ("
      << a[k][at] << " and " << b[k][at] << ")";
    f.warn("differs:" + what.substr(0, 3) + std::to_string(outs[k]), s.str());
  }
}

}  // namespace

CheckResult checkDeterminism(const CheckContext& context) {
  Findings f;
  auto file = context.load();
  std::vector<host::PinInfo> pins;
  {
    host::Patch probe;
    pins = probe.add(file).pins();
  }
  for (int variant = 0; variant < 3; ++variant) {
    const Scenario s = randomScenario(pins, derive(context.seed, "determinism", variant), kSamples, 10);
    const int32_t block = variant == 2 ? 7 : 64;
    std::ostringstream where;
    where << "stimulus " << variant + 1 << ", block " << block;
    noteProgress(where.str());
    const TwoInstances once = render(context, file, s, block, f, where.str());
    const TwoInstances again = render(context, file, s, block, f, where.str());
    compare(once.first, once.second, pins, "two instances in one patch (" + where.str() + ")", f);
    compare(once.first, again.first, pins, "the same render twice (" + where.str() + ")", f);
  }
  return f.result("determinism", "two instances and two renders agree sample for sample");
}

}  // namespace validate
