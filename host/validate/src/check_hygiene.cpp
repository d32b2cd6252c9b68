// 4. Buffer hygiene: the rig's watch on every block (a NaN sentinel in the
// outputs announced streaming, inputs unchanged, guard zones untouched,
// finite and normal outputs) over random stimuli and call sizes.
#include <sstream>

#include "checks.h"
#include "watchdog.h"

namespace validate {

CheckResult checkHygiene(const CheckContext& context) {
  Findings f;
  auto file = context.load();
  constexpr int32_t kBlocks[] = {1, 7, 64, 333};
  constexpr uint32_t kSamples = 2048;
  int renders = 0;
  for (int32_t block : kBlocks) {
    for (int variant = 0; variant < 3; ++variant) {
      RigOptions o = context.rigOptions();
      o.watch_buffers = true;
      o.nan_sentinel = true;
      o.check_finite = true;
      Rig rig(file, 44100.0f, block, 1, f, o);
      std::ostringstream where;
      where << "block " << block << ", stimulus " << variant + 1
            << (variant == 2 ? " in calls of random sizes" : "");
      rig.setContext(where.str());
      noteProgress(where.str());
      const Scenario s = randomScenario(rig.pins(), derive(context.seed, "hygiene", block * 10 + variant),
                                        kSamples, 12);
      applyInitial(rig.at(0), s);
      rig.open();
      applyChanges(rig.at(0), s);
      if (variant == 2) {
        Random random(derive(context.seed, "hygiene-sizes", block));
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
