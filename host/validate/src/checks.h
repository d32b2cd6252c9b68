// The checks, one routine each, in the order they run. Each opens the file
// itself: it runs in a child process of its own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/patch.h"
#include "host/plugin_file.h"
#include "plan.h"
#include "rig.h"
#include "stimulus_files.h"
#include "validate/validate.h"

namespace validate {

struct CheckContext {
  std::string path;
  uint64_t seed = 0;
  const ValidateOptions* options = nullptr;
  Plan plan;
  std::string module_name;  // known after the load check

  std::shared_ptr<host::PluginFile> load() const { return host::PluginFile::open(path); }
  RigOptions rigOptions() const;
};

using CheckFn = CheckResult (*)(const CheckContext&);
struct CheckEntry {
  const char* name;
  CheckFn run;
  int level;                // the strictness level from which it runs
  bool renders_dsp_pins;    // nothing to do for a module without DSP pins
  const char* description;  // one line for --list-checks
};
const std::vector<CheckEntry>& checkTable();

CheckResult checkLoad(const CheckContext& context);
CheckResult checkLifecycle(const CheckContext& context);
CheckResult checkOpcodes(const CheckContext& context);
CheckResult checkGui(const CheckContext& context);
CheckResult checkRates(const CheckContext& context);
CheckResult checkHygiene(const CheckContext& context);
CheckResult checkEvents(const CheckContext& context);
CheckResult checkStatusTruth(const CheckContext& context);
CheckResult checkSleep(const CheckContext& context);
CheckResult checkDeterminism(const CheckContext& context);
CheckResult checkRealtime(const CheckContext& context);
CheckResult checkRobustness(const CheckContext& context);
CheckResult checkConstants(const CheckContext& context);
CheckResult checkFpState(const CheckContext& context);
CheckResult checkSyscalls(const CheckContext& context);
CheckResult checkTime(const CheckContext& context);
CheckResult checkLeaks(const CheckContext& context);
CheckResult checkThreads(const CheckContext& context);

// The file's DSP pins, from an instance made to list them.
inline std::vector<host::PinInfo> pinsOf(const std::shared_ptr<host::PluginFile>& file) {
  host::Patch probe;
  return probe.add(file).pins();
}

// Every input but text ones held at one value from open on (list inputs at
// that value's item).
inline Scenario everyInputAt(const std::vector<host::PinInfo>& pins, double value, const std::string& name) {
  Scenario s;
  s.name = name;
  for (int32_t pin : inputPins(pins)) {
    if (pins[pin].datatype == DT_STRING) continue;
    PinChange c;
    c.pin = pin;
    c.value = value;
    s.initial.push_back(c);
  }
  return s;
}

// One input at 0 while every other is at 1 (list inputs at the item of
// that value), file inputs given the longest file plugval writes: a 0 that
// makes a module take a value from elsewhere is met with the gates and
// levels open that let it reach an output, and a file player plays.
inline Scenario oneInputAtZero(const std::vector<host::PinInfo>& pins, int32_t zero) {
  Scenario s = everyInputAt(pins, 1.0, "\"" + pins[zero].label + "\" at 0, every other input at 1");
  for (auto& c : s.initial)
    if (c.pin == zero) c.value = 0.0;
  for (int32_t pin : inputPins(pins)) {
    const StimulusFile* longest = takesFiles(pins[pin]) ? longestStimulusFile(pins[pin]) : nullptr;
    if (!longest) continue;
    PinChange c;
    c.pin = pin;
    c.kind = PinChange::Text;
    c.text = longest->path;
    c.text_name = longest->name;
    s.initial.push_back(c);
  }
  return s;
}

// The first sample where two renders differ, or -1.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b);

}  // namespace validate
