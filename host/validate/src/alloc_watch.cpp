#include "alloc_watch.h"

#include "crossing_watch.h"

namespace validate {
namespace alloc_watch {
namespace {
volatile bool g_watching = false;  // between start() and stop()
// Who runs now, innermost last: the module (inside a call into one of its
// halves) or the host (outside, or inside one of the module's callbacks).
constexpr int kMaxDepth = 64;
bool g_module_runs[kMaxDepth];
volatile int g_depth = 0;
AllocCounts g_counts;

void crossingHook(host::Crossing crossing) {
  switch (crossing) {
    case host::Crossing::IntoModule:
    case host::Crossing::IntoHost:
      if (g_depth < kMaxDepth) g_module_runs[g_depth] = crossing == host::Crossing::IntoModule;
      ++g_depth;
      break;
    case host::Crossing::OutOfModule:
    case host::Crossing::OutOfHost:
      if (g_depth > 0) --g_depth;
      break;
  }
}
}  // namespace

bool counting() { return g_watching && g_depth > 0 && g_depth <= kMaxDepth && g_module_runs[g_depth - 1]; }

AllocCounts& counts() { return g_counts; }

void start() {
  crossing_watch::add(&crossingHook);
  g_counts = AllocCounts{};
  g_depth = 0;
  g_watching = true;
}

AllocCounts stop() {
  g_watching = false;
  crossing_watch::remove(&crossingHook);
  return g_counts;
}

}  // namespace alloc_watch
}  // namespace validate
