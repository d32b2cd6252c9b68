/*
 * Shares the host's single crossing hook among up to four watches. add and remove edit an ordered
 * array without duplicates, then install the hook that fits its size.
 */
#include "crossing_watch.h"

namespace validate::crossing_watch {
namespace {

constexpr int kMaxHooks = 4;
Hook g_hooks[kMaxHooks];
int g_count = 0;

void everyHook(host::Crossing crossing) {
  for (int i = 0; i < g_count; ++i) g_hooks[i](crossing);
}

// A lone watch is installed directly, without the loop; an empty list clears the hook.
void install() { host::setCrossingHook(g_count == 0 ? nullptr : g_count == 1 ? g_hooks[0] : &everyHook); }

}  // namespace

void add(Hook hook) {
  for (int i = 0; i < g_count; ++i)
    if (g_hooks[i] == hook) return;
  if (g_count < kMaxHooks) g_hooks[g_count++] = hook;
  install();
}

void remove(Hook hook) {
  for (int i = 0; i < g_count; ++i) {
    if (g_hooks[i] != hook) continue;
    for (int j = i + 1; j < g_count; ++j) g_hooks[j - 1] = g_hooks[j];
    --g_count;
    break;
  }
  install();
}

}  // namespace validate::crossing_watch
