// 8. Instances apart: instances fed the same inputs and events in one patch
// give what one instance gives alone, and the same render made again in the
// same process gives the same outputs, with the heap's unwritten memory
// holding another pattern each time, so that a module's first outputs may
// not depend on what the heap held. A difference is a failure: state shared
// between instances or memory read before it was written. (A module whose
// description makes instances differ needs an allowance.)
#include <sstream>

#include "checks.h"
#include "heap_watch.h"
#include "watchdog.h"

namespace validate {
namespace {

constexpr uint32_t kSamples = 3000;
// What the heap's unwritten memory holds in each render.
constexpr uint8_t kPatterns[] = {0xA5, 0x3C, 0x00};

// Per instance, per output pin.
using Renders = std::vector<std::vector<std::vector<float>>>;

Renders render(const CheckContext& context, const std::shared_ptr<host::PluginFile>& file, const Scenario& s,
               int32_t block, int instances, uint8_t pattern, bool& patterned, Findings& f,
               const std::string& where) {
  patterned = heap_watch::fillFreedMemory(pattern) && patterned;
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

int compare(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b,
            const std::vector<host::PinInfo>& pins, const std::string& key, const std::string& what,
            const Scenario& scenario, Findings& f) {
  const auto outs = outputPins(pins);
  int compared = 0;
  for (size_t k = 0; k < outs.size(); ++k) {
    ++compared;
    const long at = firstDifference(a[k], b[k]);
    if (at < 0) continue;
    std::ostringstream s;
    s << what << ": output \"" << pins[outs[k]].label << "\" differs from sample " << at << " (" << a[k][at]
      << " and " << b[k][at] << ")";
    f.fail("differs:" + key + std::to_string(outs[k]), s.str())
        .pin(outs[k], pins[outs[k]].label)
        .sample(at)
        .expected(a[k][at])
        .actual(b[k][at])
        .context(what)
        .stimulus(scenario.name + ": " + describeScenario(pins, scenario, at));
  }
  return compared;
}

std::string hex(uint8_t v) {
  char s[8];
  std::snprintf(s, sizeof s, "0x%02X", v);
  return s;
}

}  // namespace

CheckResult checkDeterminism(const CheckContext& context) {
  Findings f;
  auto file = context.load();
  const std::vector<host::PinInfo> pins = pinsOf(file);
  const int stimuli = context.plan.determinism_stimuli;
  const int instances = context.plan.determinism_instances;
  int comparisons = 0;
  bool patterned = true;
  const std::vector<int32_t> inputs = inputPins(pins);
  const int variants = stimuli + 1 + static_cast<int>(inputs.size());
  int rendered = 0;
  for (int variant = 0; variant < variants; ++variant) {
    Scenario s;
    if (variant < stimuli) {
      s = randomScenario(pins, derive(context.seed, "determinism", variant), kSamples, 10);
      s.name += drawName(variant, stimuli);
    } else if (variant == stimuli) {
      // Every input at 0 (the first item of every list), where a module
      // may take its value from elsewhere.
      s = everyInputAt(pins, 0.0, "every input at 0");
    } else {
      const int32_t zero = inputs[static_cast<size_t>(variant - stimuli - 1)];
      if (pins[zero].datatype == DT_STRING) continue;
      s = oneInputAtZero(pins, zero);
    }
    ++rendered;
    const int32_t block = variant % 3 == 2 ? 7 : 64;
    std::ostringstream where;
    where << "block " << block << ", " << s.name;
    noteProgress(where.str());
    const Renders alone = render(context, file, s, block, 1, kPatterns[0], patterned, f, where.str());
    const Renders together = render(context, file, s, block, instances, kPatterns[1], patterned, f, where.str());
    const Renders again = render(context, file, s, block, 1, kPatterns[2], patterned, f, where.str());
    for (int k = 0; k < instances; ++k) {
      const std::string what = "instance " + std::to_string(k + 1) + " of " + std::to_string(instances) +
                               " in one patch against one instance alone (" + where.str() + ")";
      comparisons += compare(alone[0], together[k], pins, "ins" + std::to_string(k) + ":", what, s, f);
    }
    comparisons += compare(alone[0], again[0], pins, "again:",
                           "the same render again in the same process, the heap's unwritten memory " +
                               hex(kPatterns[0]) + " the first time and " + hex(kPatterns[2]) + " the second (" +
                               where.str() + ")",
                           s, f);
  }
  if (comparisons == 0)
    f.warn("nothing", "the module has no output to compare: whether its instances keep apart was not seen");
  std::ostringstream ok;
  ok << instances << " instances in one patch, one alone and a second render agree sample for sample over "
     << rendered << " stimuli (" << comparisons << " outputs compared, " << kSamples << " samples each)";
  if (!patterned) ok << "; the heap's unwritten memory not patterned (sanitizer allocator)";
  return f.result("determinism", ok.str());
}

}  // namespace validate
