// 8. Determinism: instances fed the same inputs and events in one patch, and
// the same render made twice, give identical outputs. A difference is a
// warning: a random source may be meant.
#include <sstream>

#include "checks.h"
#include "watchdog.h"

namespace validate {
namespace {

// Renders each random scenario twice, with several instances side by side in one patch, and
// compares the recordings output by output. The first instance of the first render is the
// reference for both comparisons: against its neighbours and against itself in the second render.
// Differences gather as warnings in one Findings, from which the check's result is made.
constexpr uint32_t kSamples = 3000;

// Per instance, per output pin.
using Renders = std::vector<std::vector<std::vector<float>>>;

// Each call builds a new Rig on the same loaded file. Initial values go in before open(), timed
// changes after it and before run().
Renders render(const CheckContext& context, const std::shared_ptr<host::PluginFile>& file,
               const Scenario& s, int32_t block, Findings& f, const std::string& where) {
  const int instances = context.plan.determinism_instances;
  Rig rig(file, 44100.0f, block, instances, f, context.rigOptions());
  rig.setContext(where);
  rig.applyInitialAll(s);
  rig.open();
  rig.applyChangesAll(s);
  rig.run(kSamples);
  Renders r(static_cast<size_t>(instances));
  for (int k = 0; k < instances; ++k)
    for (int32_t pin : outputPins(rig.pins())) r[k].push_back(rig.recording(k, pin));
  return r;
}

// Index k means the k-th entry of outputPins() here and in render(), so both must keep that order.
// Only the first difference of each output is reported.
void compare(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b,
             const std::vector<host::PinInfo>& pins, const std::string& key, const std::string& what,
             const Scenario& scenario, Findings& f) {
  const auto outs = outputPins(pins);
  for (size_t k = 0; k < outs.size(); ++k) {
    // Negative means equal; two NaNs at the same sample count as equal.
    const long at = firstDifference(a[k], b[k]);
    if (at < 0) continue;
    std::ostringstream s;
    s << what << ": output \"" << pins[outs[k]].label << "\" differs from sample " << at << " ("
      << a[k][at] << " and " << b[k][at] << ")";
    f.warn("differs:" + key + std::to_string(outs[k]), s.str())
        .pin(outs[k], pins[outs[k]].label)
        .sample(at)
        .expected(a[k][at])
        .actual(b[k][at])
        .context(what)
        .stimulus(scenario.name + ": " + describeScenario(pins, scenario, at));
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
  const int stimuli = context.plan.determinism_stimuli;
  const int instances = context.plan.determinism_instances;
  for (int variant = 0; variant < stimuli; ++variant) {
    Scenario s = randomScenario(pins, derive(context.seed, "determinism", variant), kSamples, 10);
    s.name += drawName(variant, stimuli);
    // Variants 2, 5, 8 and so on use blocks of 7, the others 64; 3000 samples are a multiple of
    // neither.
    const int32_t block = variant % 3 == 2 ? 7 : 64;
    std::ostringstream where;
    where << "block " << block << ", " << s.name;
    noteProgress(where.str());
    const Renders once = render(context, file, s, block, f, where.str());
    const Renders again = render(context, file, s, block, f, where.str());
    for (int k = 1; k < instances; ++k) {
      const std::string what = k == 1 ? "two instances in one patch (" + where.str() + ")"
                                      : "instance " + std::to_string(k + 1) + " against instance 1 in one patch (" +
                                            where.str() + ")";
      // For output 3 the keys are differs:two3 and, from the third instance, differs:ins2:3; the
      // colon keeps the two numbers apart.
      compare(once[0], once[k], pins, k == 1 ? "two" : "ins" + std::to_string(k) + ":", what, s, f);
    }
    compare(once[0], again[0], pins, "the", "the same render twice (" + where.str() + ")", s, f);
  }
  std::ostringstream ok;
  ok << instances << " instances and two renders agree sample for sample over " << stimuli << " stimuli";
  return f.result("determinism", ok.str());
}

}  // namespace validate
