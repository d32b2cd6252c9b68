// 3. Rates and block sizes: every rate with every block size, and blocks of
// random sizes, each render compared with the 64-sample render at that rate.
#include <sstream>

#include "checks.h"
#include "watchdog.h"

namespace validate {
namespace {

constexpr int32_t kReferenceBlock = 64;
constexpr uint32_t kChangesWithin = 512;  // every render holds all changes

// Three blocks' worth, held between 512 and 8192 samples: block 64 gives 192 and so 512, block
// 1000 gives 3000, block 4096 gives 12288 and so 8192. The floor equals kChangesWithin; lowering
// it alone would let the renders of small blocks end before the last change. The product is taken
// in 64 bits so that a large block cannot overflow.
uint64_t samplesFor(int32_t block) {
  return static_cast<uint64_t>(std::max<int64_t>(512, std::min<int64_t>(3 * int64_t(block), 8192)));
}

struct Render {
  std::vector<std::vector<float>> outputs;  // per pin (empty for inputs)
};

// random_draw: -1 for whole blocks, else the draw of random call sizes.
Render render(const CheckContext& context, const std::shared_ptr<host::PluginFile>& file, float rate,
              int32_t block, int random_draw, const Scenario& scenario, Findings& f) {
  Rig rig(file, rate, block, 1, f, context.rigOptions());
  std::ostringstream where;
  where << "rate " << rate << ", block " << block;
  if (random_draw >= 0)
    where << " in calls of random sizes" << drawName(random_draw, context.plan.random_size_renders);
  rig.setContext(where.str());
  noteProgress(where.str());
  rig.applyInitialAll(scenario);
  rig.open();
  rig.applyChangesAll(scenario);
  if (random_draw >= 0) {
    // Draw 0 keeps the bare name, so its random sizes stay the same however many draws the plan
    // asks for; later draws add their number and get sequences of their own.
    const std::string use = random_draw == 0 ? "rates-sizes" : "rates-sizes-" + std::to_string(random_draw);
    Random random(derive(context.seed, use, static_cast<uint64_t>(rate)));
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
             const std::string& what, const Scenario& scenario, Findings& f) {
  for (int32_t pin : outputPins(pins)) {
    const auto& a = reference.outputs[pin];
    const auto& b = other.outputs[pin];
    // The renders may differ in length: block 1000 asks for 3000 samples against the reference's
    // 512, so only the samples both have are compared.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      // NaN is unequal to itself, so two NaNs at the same sample are matched by the second test.
      // 0.0 and -0.0 also count as equal.
      if (a[i] == b[i] || (a[i] != a[i] && b[i] != b[i])) continue;
      std::ostringstream s;
      s << what << ": output \"" << pins[pin].label << "\" differs from the " << kReferenceBlock
        << "-sample render from sample " << i << " (" << b[i] << " instead of " << a[i] << ")";
      f.warn("blocks:" + std::to_string(pin), s.str())
          .pin(pin, pins[pin].label)
          .sample(static_cast<int64_t>(i))
          .expected(a[i])
          .actual(b[i])
          .context(what)
          .stimulus(scenario.name + ": " + describeScenario(pins, scenario, static_cast<int64_t>(i)));
      // One report per output and comparison: after the first difference the later samples would
      // mostly repeat it.
      break;
    }
  }
}

}  // namespace

CheckResult checkRates(const CheckContext& context) {
  Findings f;
  auto file = context.load();
  const Plan& plan = context.plan;
  int runs = 0;
  for (float rate : plan.rates) {
    const uint64_t seed = derive(context.seed, "rates", static_cast<uint64_t>(rate));
    std::vector<host::PinInfo> pins;
    {
      // The scenario needs the pin list before a rig exists, so a short-lived patch supplies it.
      // The list is copied out and the patch is gone before the first render.
      host::Patch probe(rate, 64);
      pins = probe.add(file).pins();
    }
    // One scenario serves all renders at this rate. Were it drawn anew for each render, a
    // difference could come from the stimulus instead of the block size.
    const Scenario scenario = randomScenario(pins, seed, kChangesWithin, 6);
    const Render reference = render(context, file, rate, kReferenceBlock, -1, scenario, f);
    ++runs;
    for (int32_t block : plan.blocks) {
      if (block == kReferenceBlock) continue;
      std::ostringstream what;
      what << "rate " << rate << ", block " << block;
      compare(reference, render(context, file, rate, block, -1, scenario, f), pins, what.str(), scenario, f);
      ++runs;
    }
    for (int k = 0; k < plan.random_size_renders; ++k) {
      std::ostringstream what;
      what << "rate " << rate << ", calls of random sizes" << drawName(k, plan.random_size_renders);
      compare(reference, render(context, file, rate, 4096, k, scenario, f), pins, what.str(), scenario, f);
      ++runs;
    }
  }
  std::ostringstream ok;
  ok << runs << " renders over " << plan.rates.size() << " rates and " << plan.blocks.size()
     << " block sizes agree";
  return f.result("rates", ok.str());
}

}  // namespace validate
