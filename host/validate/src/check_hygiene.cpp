// 4. Buffer hygiene: the rig's watch on every block (a NaN sentinel in the
// outputs announced streaming, inputs unchanged, guard zones untouched,
// finite and normal outputs) over random stimuli and call sizes.
#include <sstream>

#include "checks.h"
#include "watchdog.h"

namespace validate {

// Renders 2048 samples for each pairing of a planned block size with a stimulus variant, each on a
// fresh rig with its buffer watches turned on. The rig is handed the findings, so this code only
// sets up, runs and counts. Initial values must go in before open and the timed changes after it,
// before the run.
CheckResult checkHygiene(const CheckContext& context) {
  Findings f;
  auto file = context.load();
  constexpr uint32_t kSamples = 2048;
  const Plan& plan = context.plan;
  int renders = 0;
  for (int32_t block : plan.hygiene_blocks) {
    for (int variant = 0; variant < plan.hygiene_stimuli; ++variant) {
      RigOptions o = context.rigOptions();
      o.watch_buffers = true;
      o.nan_sentinel = true;
      o.check_finite = true;
      Rig rig(file, 44100.0f, block, 1, f, o);
      // Variants 2, 5, 8 and so on split the run into calls of random sizes.
      const bool random_sizes = variant % 3 == 2;
      // The block size enters the seed, so block 64 with variant 2 draws from 642.
      Scenario s = randomScenario(rig.pins(), derive(context.seed, "hygiene", block * 10 + variant),
                                  kSamples, 12);
      s.name += drawName(variant, plan.hygiene_stimuli);
      std::ostringstream where;
      where << "block " << block << (random_sizes ? " in calls of random sizes" : "") << ", " << s.name;
      rig.setContext(where.str());
      noteProgress(where.str());
      rig.applyInitialAll(s);
      rig.open();
      rig.applyChangesAll(s);
      if (random_sizes) {
        // Variant 2 uses the block size alone; block 64 with variant 5 uses 6405.
        const uint64_t k = variant == 2 ? static_cast<uint64_t>(block) : static_cast<uint64_t>(block) * 100 + variant;
        Random random(derive(context.seed, "hygiene-sizes", k));
        rig.runRandomBlocks(kSamples, random);
      } else {
        rig.run(kSamples);
      }
      ++renders;
    }
  }
  return f.result("hygiene", std::to_string(renders) +
                                 " renders: streaming outputs written, inputs unchanged, guard zones "
                                 "untouched, outputs finite");
}

}  // namespace validate
