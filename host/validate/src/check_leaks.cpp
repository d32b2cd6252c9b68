// What stays: the heap in use measured after every open/close cycle with
// the file kept loaded, and after every load/unload cycle of the library. A
// module that keeps memory after DISP_CLOSE (an object never destroyed, a
// buffer never freed), or after its library is unloaded (a load-time
// allocation), grows the heap by the same amount every cycle; the
// allocator's own bookkeeping moves it by a few bytes at most.
#include <algorithm>
#include <sstream>
#include <vector>

#include "checks.h"
#include "heap_watch.h"
#include "watchdog.h"

namespace validate {
namespace {

// First cycles, not measured: the allocator, the host and (for loads) the
// system's loader settle; glibc's loader grows its own tables over the
// first half dozen loads of a library.
constexpr int kOpenWarmUp = 4;
constexpr int kLoadWarmUp = 8;
// Growth per cycle the allocator's bookkeeping may show.
constexpr double kBookkeepingBytes = 64.0;

void cycle(const std::shared_ptr<host::PluginFile>& file, const CheckContext& context, int k, Findings& f) {
  Rig rig(file, 44100.0f, 64, 1, f, context.rigOptions());
  // The same stimulus every cycle: the host's own allocations repeat.
  (void)k;
  rig.applyInitialAll(randomScenario(rig.pins(), derive(context.seed, "leaks"), 0, 0));
  rig.open();
  rig.run(256);
}

struct Growth {
  int cycles = 0;
  double per_cycle = 0.0;  // the median growth of one cycle
};

// What a cycle leaves is left by every cycle; the bookkeeping's steps come
// in a few: the median of the cycles' growths tells them apart.
template <typename Cycle>
Growth measure(int warm_up, int cycles, Cycle run) {
  for (int k = 0; k < warm_up; ++k) run(k);
  std::vector<int64_t> growth;
  int64_t before = heap_watch::bytesInUse();
  for (int k = 0; k < cycles; ++k) {
    run(warm_up + k);
    const int64_t after = heap_watch::bytesInUse();
    growth.push_back(after - before);
    before = after;
  }
  std::sort(growth.begin(), growth.end());
  return {cycles, static_cast<double>(growth[growth.size() / 2])};
}

// The figures are the machine's allocator's: "(measured: ...)" sets them apart.
void judge(const Growth& g, const char* what, const char* key, Findings& f, std::ostringstream& ok) {
  std::ostringstream measured;
  measured.setf(std::ios::fixed);
  measured.precision(0);
  measured << g.per_cycle << " bytes";
  ok << (ok.tellp() > 0 ? "; " : "") << g.cycles << " " << what << " (measured: " << measured.str() << ")";
  if (g.per_cycle > kBookkeepingBytes)
    f.fail(key, "the heap in use grew by more than " + std::to_string(static_cast<int>(kBookkeepingBytes)) +
                    " bytes per cycle (the median) over " + std::to_string(g.cycles) + " " + what +
                    ": the module keeps memory (measured: " + measured.str() + " per cycle)")
        .expected("at most " + std::to_string(static_cast<int>(kBookkeepingBytes)) + " bytes per cycle")
        .actual(measured.str() + " per cycle");
}

}  // namespace

CheckResult checkLeaks(const CheckContext& context) {
  if (!heap_watch::available()) {
    CheckResult r;
    r.name = "leaks";
    r.status = Status::Skipped;
    r.message = "not measured in this build (sanitizer allocator)";
    return r;
  }
  Findings f;
  std::ostringstream ok;
  noteProgress("open/close cycles with the file loaded");
  {
    auto file = context.load();
    const Growth g = measure(kOpenWarmUp, context.plan.leak_cycles, [&](int k) { cycle(file, context, k, f); });
    judge(g, "open/close cycles with the file kept loaded", "close", f, ok);
  }
  noteProgress("load/unload cycles of the library");
  const Growth g =
      measure(kLoadWarmUp, context.plan.leak_cycles, [&](int k) { cycle(context.load(), context, k, f); });
  judge(g, "load/unload cycles of the library", "unload", f, ok);
  return f.result("leaks", "the heap in use grew by no more than " +
                               std::to_string(static_cast<int>(kBookkeepingBytes)) +
                               " bytes per cycle (the median) over " + ok.str());
}

}  // namespace validate
