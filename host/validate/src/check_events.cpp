// 5. Sample-accurate events: value changes at a block's first and last
// sample and every 1, 10 and 100 samples; a render in blocks of 64 split at
// the events must equal the render in one-sample blocks (inputs are constant
// between events), and the statuses the module sends are audited by the rig
// (stamps no earlier than the clock, outputs only).
#include <cmath>
#include <sstream>

#include "checks.h"
#include "watchdog.h"

namespace validate {
namespace {

constexpr int32_t kBlock = 64;
constexpr uint32_t kSamples = 4000;

std::vector<uint32_t> changeClocks() {
  std::vector<uint32_t> clocks;
  for (uint32_t b = 0; b < 5; ++b) {  // offsets 0 and n - 1
    clocks.push_back(b * 2 * kBlock);
    clocks.push_back(b * 2 * kBlock + kBlock - 1);
  }
  for (uint32_t t = 700; t < 800; t += 1) clocks.push_back(t);
  for (uint32_t t = 800; t < 1800; t += 10) clocks.push_back(t);
  for (uint32_t t = 1800; t < kSamples; t += 100) clocks.push_back(t);
  return clocks;
}

// Constant inputs only: a module may read a streaming control input once per
// call, which a split changes; the events alone must not.
// Variant 1: every choice at its last item and every switch on (often the
// "active" setting); 2: every choice at its first item, every switch off.
Scenario settingsVariant(const std::vector<host::PinInfo>& pins, uint64_t seed, int variant) {
  Scenario s = quietScenario(pins, seed);
  if (variant == 1) {
    for (auto& c : s.initial) {
      const auto& pin = pins[c.pin];
      if (pin.datatype == DT_CHOICE && pin.has_list) c.value = host::parseChoiceList(pin.list_text).back().value;
      if (pin.datatype == DT_BOOL) c.value = 1;
    }
    s.name = "quiet settings with every choice at its last item, every switch on";
  } else if (variant == 2) {
    s = extremeSettings(pins, s, false);
    s.name = "quiet settings with every choice at its first item, every switch off";
  }
  return s;
}

// Value changes of one pin at every clock of changeClocks(); a stream drawn
// becomes a value, since the inputs must stay constant between events.
void addChanges(Scenario& s, const host::PinInfo& pin, Random& random) {
  for (uint32_t clock : changeClocks()) {
    PinChange c = randomChange(pin, random);
    if (c.kind == PinChange::Stream) {
      c.kind = PinChange::Value;
      c.value = std::round(random.uniform(-1.0, 1.0) * 4096.0) / 4096.0;
    }
    c.clock = clock;
    s.changes.push_back(c);
  }
}

// Every output's recording, one after another.
std::vector<float> renderOutputs(const CheckContext& context, const std::shared_ptr<host::PluginFile>& file,
                                 Findings& f, const std::vector<host::PinInfo>& pins, int32_t pin,
                                 const Scenario& s, int32_t block) {
  RigOptions o = context.rigOptions();
  o.audit_statuses = true;
  Rig rig(file, 44100.0f, block, 1, f, o);
  std::ostringstream where;
  where << "changes of \"" << pins[pin].label << "\" at block edges and every 1, 10 and 100 samples, " << s.name
        << ", block " << block;
  rig.setContext(where.str());
  noteProgress(where.str());
  rig.applyInitialAll(s);
  rig.open();
  rig.applyChangesAll(s);
  rig.run(kSamples);
  std::vector<float> all;
  for (int32_t out : outputPins(pins)) {
    const auto& r = rig.recording(0, out);
    all.insert(all.end(), r.begin(), r.end());
  }
  return all;
}

void reportSplitDifference(Findings& f, const std::vector<host::PinInfo>& pins, int32_t pin, const Scenario& s,
                           const std::vector<float>& split, const std::vector<float>& single, long at) {
  const auto outs = outputPins(pins);
  const int32_t out = outs[static_cast<size_t>(at) / kSamples];
  std::ostringstream message, where;
  where << "changes of \"" << pins[pin].label << "\", " << s.name;
  message << where.str() << ": output \"" << pins[out].label << "\" in blocks of " << kBlock
          << " split at the events differs from one-sample blocks from sample " << at % kSamples << " ("
          << split[at] << " instead of " << single[at] << ")";
  f.fail("accuracy:" + std::to_string(pin), message.str())
      .pin(out, pins[out].label)
      .sample(at % kSamples)
      .expected(single[at])
      .actual(split[at])
      .context(where.str() + ", block " + std::to_string(kBlock) + " against block 1")
      .stimulus(s.name + ": " + describeScenario(pins, s, at % kSamples));
}

}  // namespace

CheckResult checkEvents(const CheckContext& context) {
  Findings f;
  auto file = context.load();
  const std::vector<host::PinInfo> pins = pinsOf(file);
  int renders = 0;
  for (int32_t pin : inputPins(pins)) {
    if (pins[pin].datatype == DT_STRING) continue;
    for (int variant = 0; variant < context.plan.event_settings; ++variant) {
      Scenario s = settingsVariant(pins, derive(context.seed, "events", pin * 2 + variant), variant);
      Random random(derive(context.seed, "events-values", pin * 2 + variant));
      addChanges(s, pins[pin], random);
      const std::vector<float> split = renderOutputs(context, file, f, pins, pin, s, kBlock);
      const std::vector<float> single = renderOutputs(context, file, f, pins, pin, s, 1);
      renders += 2;
      const long at = firstDifference(split, single);
      if (at >= 0) reportSplitDifference(f, pins, pin, s, split, single, at);
    }
  }
  return f.result("events", std::to_string(renders) +
                                " renders: changes take effect at their sample; statuses stamped no "
                                "earlier than the clock, on outputs only");
}

long firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (!(a[i] == b[i] || (a[i] != a[i] && b[i] != b[i]))) return static_cast<long>(i);
  return a.size() == b.size() ? -1 : static_cast<long>(n);
}

}  // namespace validate
