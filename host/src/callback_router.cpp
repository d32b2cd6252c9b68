#include "host/callback_router.h"

#include <algorithm>
#include <vector>

#include "host/instance.h"

namespace host {
namespace {
thread_local const HalfLink* t_active = nullptr;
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
  HostScope() { if (CallInto::s_hook) CallInto::s_hook(Crossing::IntoHost); }
  ~HostScope() { if (CallInto::s_hook) CallInto::s_hook(Crossing::OutOfHost); }
};
}  // namespace

CrossingHook CallInto::s_hook = nullptr;

CallInto::CallInto(const HalfLink& link) : m_previous(t_active) {
  t_active = &link;
  if (s_hook) s_hook(Crossing::IntoModule);
}

CallInto::~CallInto() {
  if (s_hook) s_hook(Crossing::OutOfModule);
  t_active = m_previous;
}

intptr_t SE_CALL hostCallback(void* record, int32_t opcode, int32_t index, int32_t value,
                              void* ptr, float f) {
  const HostScope scope;
  const HalfLink* link = t_active;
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

void setCrossingHook(CrossingHook hook) { CallInto::s_hook = hook; }

unsigned long strayCallbacks() { return g_stray; }

}  // namespace host
