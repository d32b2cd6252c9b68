// 3. Rates and block sizes: every rate with every block size, and blocks of
// random sizes, each render compared with the 64-sample render at that rate.
#include <sstream>

#include "checks.h"
#include "watchdog.h"

namespace validate {
namespace {

constexpr float kRates[] = {8000, 22050, 44100, 48000, 96000, 192000};
constexpr int32_t kBlocks[] = {1, 2, 3, 7, 16, 64, 512, 1024, 2027, 4096};
constexpr int32_t kReferenceBlock = 64;
constexpr uint32_t kChangesWithin = 512;  // every render holds all changes

uint64_t samplesFor(int32_t block) {
  return static_cast<uint64_t>(std::max<int64_t>(512, std::min<int64_t>(3 * int64_t(block), 8192)));
}

struct Render {
  std::vector<std::vector<float>> outputs;  // per pin (empty for inputs)
};

Render render(const CheckContext& context, const std::shared_ptr<host::PluginFile>& file, float rate,
              int32_t block, bool random_sizes, const Scenario& scenario, Findings& f) {
  Rig rig(file, rate, block, 1, f, [&] {
    return context.rigOptions();
  }());
  std::ostringstream where;
  where << "rate " << rate << ", block " << block << (random_sizes ? " in calls of random sizes" : "");
  rig.setContext(where.str());
  noteProgress(where.str());
  applyInitial(rig.at(0), scenario);
  rig.open();
  applyChanges(rig.at(0), scenario);
  if (random_sizes) {
    Random random(derive(context.seed, "rates-sizes", static_cast<uint64_t>(rate)));
    rig.runRandomBlocks(8192, random);
  } else {
    rig.run(samplesFor(block));
  }
  Render r;
  r.outputs.resize(rig.pins().size());
  for (int32_t pin : outputPins(rig.pins())) r.outputs[pin] = rig.recording(0, pin);
  return r;
}

void compare(const Render& reference, const Render& other, const std::vector<host::PinInfo>& pins,
             const std::string& what, Findings& f) {
  for (int32_t pin : outputPins(pins)) {
    const auto& a = reference.outputs[pin];
    const auto& b = other.outputs[pin];
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      if (a[i] == b[i] || (a[i] != a[i] && b[i] != b[i])) continue;
      std::ostringstream s;
      s << what << ": output \"" << pins[pin].label << "\" differs from the " << kReferenceBlock
        << "-sample render from sample " << i << " (" << b[i] << " instead of " << a[i] << ")";
      f.warn("blocks:" + std::to_string(pin), s.str());
      break;
    }
  }
}

}  // namespace

CheckResult checkRates(const CheckContext& context) {
  Findings f;
  auto file = context.load();
  int runs = 0;
  for (float rate : kRates) {
    const uint64_t seed = derive(context.seed, "rates", static_cast<uint64_t>(rate));
    std::vector<host::PinInfo> pins;
    {
      host::Patch probe(rate, 64);
      pins = probe.add(file).pins();
    }
    const Scenario scenario = randomScenario(pins, seed, kChangesWithin, 6);
    const Render reference = render(context, file, rate, kReferenceBlock, false, scenario, f);
    for (int32_t block : kBlocks) {
      if (block == kReferenceBlock) continue;
      std::ostringstream what;
      what << "rate " << rate << ", block " << block;
      compare(reference, render(context, file, rate, block, false, scenario, f), pins, what.str(), f);
      ++runs;
    }
    std::ostringstream what;
    what << "rate " << rate << ", random call sizes";
    compare(reference, render(context, file, rate, 4096, true, scenario, f), pins, what.str(), f);
    runs += 2;
  }
  return f.result("rates", std::to_string(runs) + " renders over 6 rates and 10 block sizes agree");
}

}  // namespace validate
