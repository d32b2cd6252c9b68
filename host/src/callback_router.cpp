#include "host/callback_router.h"

#include <algorithm>
#include <vector>

#include "host/instance.h"

namespace host {
namespace {
std::vector<const HalfLink*>& registered() {
  static std::vector<const HalfLink*> links;
  return links;
}
unsigned long g_stray = 0;

const HalfLink* lookUp(const void* record) {
  for (const HalfLink* link : registered())
    if (link->record == record) return link;
  return nullptr;
}

struct HostScope {
  HostScope() { if (g_crossing_hook) g_crossing_hook(Crossing::IntoHost); }
  ~HostScope() { if (g_crossing_hook) g_crossing_hook(Crossing::OutOfHost); }
};
}  // namespace

intptr_t SE_CALL hostCallback(void* record, int32_t opcode, int32_t index, int32_t value,
                              void* ptr, float f) {
  const HostScope scope;
  const HalfLink* link = t_called_half;
  if (!link || link->record != record) link = lookUp(record);
  if (!link) {
    ++g_stray;
    return 0;
  }
  // A half registered without an owner has a host that holds nothing.
  if (!link->owner) return 0;
  return link->owner->onCallback(link->half, opcode, index, value, ptr, f);
}

void registerHalf(const HalfLink& link) {
  auto& links = registered();
  if (std::find(links.begin(), links.end(), &link) == links.end()) links.push_back(&link);
}

void unregisterHalf(const HalfLink& link) {
  auto& links = registered();
  links.erase(std::remove(links.begin(), links.end(), &link), links.end());
}

void setCrossingHook(CrossingHook hook) { g_crossing_hook = hook; }

unsigned long strayCallbacks() { return g_stray; }

}  // namespace host
