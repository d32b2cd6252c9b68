// Values that break one input: every input held at each hostile constant
// for a whole render (0, -0, ±1, the ends of its range, denormals, the
// largest finite values, ±infinity, NaN; every item of a list and just
// outside it; a word's extremes), the other inputs at random settings and
// once with every other choice at its last item and every switch on, so
// that a mode reached only at the end of a list is met at every seed.
// Nothing may crash or hang, and finite inputs must give finite outputs: a
// module that divides by an input, or takes a logarithm of one, is found at
// the value that breaks it, which random stimuli rarely hit.
#include <climits>
#include <cmath>
#include <limits>
#include <sstream>

#include "checks.h"
#include "host/pin_info.h"
#include "watchdog.h"

namespace validate {
namespace {

constexpr int32_t kBlock = 64;
constexpr uint32_t kSamples = 4 * kBlock;

struct Constant {
  std::string name;
  double value;
};

std::vector<Constant> constantsFor(const host::PinInfo& pin) {
  constexpr float kMax = std::numeric_limits<float>::max();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  switch (pin.datatype) {
    case DT_FSAMPLE:
    case DT_FLOAT:
      return {{"0", 0.0},
              {"-0.0", -0.0},
              {"+1", 1.0},
              {"-1", -1.0},
              {"+10 (100 V)", 10.0},
              {"-10 (-100 V)", -10.0},
              {"a denormal", 1e-40},
              {"-denormal", -1e-40},
              {"the smallest denormal", std::numeric_limits<float>::denorm_min()},
              {"FLT_MIN (the smallest normal)", std::numeric_limits<float>::min()},
              {"FLT_MAX", kMax},
              {"-FLT_MAX", -kMax},
              {"+infinity", kInf},
              {"-infinity", -kInf},
              {"NaN", std::numeric_limits<float>::quiet_NaN()}};
    case DT_CHOICE: {
      std::vector<Constant> out;
      const auto items = pin.has_list ? host::parseChoiceList(pin.list_text) : std::vector<host::ChoiceItem>{};
      int32_t lo = 0, hi = 0;
      for (size_t i = 0; i < items.size(); ++i) {
        out.push_back({"\"" + items[i].label + "\" (" + std::to_string(items[i].value) + ")", double(items[i].value)});
        lo = i ? std::min(lo, items[i].value) : items[i].value;
        hi = i ? std::max(hi, items[i].value) : items[i].value;
      }
      out.push_back({std::to_string(lo - 1) + ", just below the list", double(lo - 1)});
      out.push_back({std::to_string(hi + 1) + ", just above the list", double(hi + 1)});
      return out;
    }
    case DT_BOOL: return {{"off", 0}, {"on", 1}};
    case DT_WORD:
      return {{"0", 0}, {"1", 1}, {"-1", -1}, {"INT_MIN", double(INT32_MIN)}, {"INT_MAX", double(INT32_MAX)}};
    default: return {};
  }
}

}  // namespace

CheckResult checkConstants(const CheckContext& context) {
  Findings f;
  auto file = context.load();
  std::vector<host::PinInfo> pins;
  {
    host::Patch probe;
    pins = probe.add(file).pins();
  }
  int renders = 0, finite_renders = 0;
  const int random_settings = context.plan.constants_settings;
  for (int variant = 0; variant <= random_settings; ++variant) {
    const bool at_list_ends = variant == random_settings;
    for (int32_t pin : inputPins(pins)) {
      const host::PinInfo& info = pins[pin];
      for (const Constant& constant : constantsFor(info)) {
        Scenario s = randomScenario(pins, derive(context.seed, "constants", variant * 1000 + pin), 0, 0);
        if (at_list_ends) s = extremeSettings(pins, s, true);
        bool placed = false;
        for (auto& c : s.initial) {
          if (c.pin != pin) continue;
          c = PinChange{};
          c.pin = pin;
          c.value = constant.value;
          placed = true;
        }
        if (!placed) {
          PinChange c;
          c.pin = pin;
          c.value = constant.value;
          s.initial.push_back(c);
        }
        const bool finite = std::isfinite(constant.value);
        RigOptions o = context.rigOptions();
        o.check_finite = finite;
        o.denormals_allowed = true;
        o.finding_key = ":" + info.label + "=" + constant.name;
        Rig rig(file, 44100.0f, kBlock, 1, f, o);
        s.name = "\"" + info.label + "\" held at " + constant.name + " for the whole render, the other inputs at " +
                 (at_list_ends ? std::string("random settings with every choice at its last item, every switch on")
                               : "random settings" + drawName(variant, random_settings));
        rig.setContext(s.name);
        noteProgress(s.name);
        rig.applyInitialAll(s);
        rig.open();
        rig.run(kSamples);
        ++renders;
        finite_renders += finite;
      }
    }
  }
  std::ostringstream ok;
  ok << renders << " renders, each input held at a hostile constant throughout: no crash or hang, and finite "
     << "outputs in the " << finite_renders << " with finite inputs";
  return f.result("constants", ok.str());
}

}  // namespace validate
