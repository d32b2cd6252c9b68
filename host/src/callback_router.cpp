// The router of module calls: the one HostCallback every module is handed
// finds the half being called (or looks the record up) and passes the call
// to its instance (Instance::onCallback: a status takes its one way in,
// every other call goes to the driver). It holds the registry of halves and
// the count of stray calls; it answers nothing itself and touches no pin or
// patch.
#include "host/callback_router.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "host/instance.h"

namespace host {
namespace {
// Only for calls from outside the host's own calls into a half; patches on
// several threads share it, hence the lock (never taken on a block's path).
std::mutex g_registry_lock;
std::unordered_map<const void*, const HalfLink*>& registered() {
  static std::unordered_map<const void*, const HalfLink*> links;
  return links;
}
std::atomic<unsigned long> g_stray{0};

const HalfLink* lookUp(const void* record) {
  const std::lock_guard<std::mutex> hold(g_registry_lock);
  auto it = registered().find(record);
  return it == registered().end() ? nullptr : it->second;
}

struct HostScope {
  HostScope() { if (g_crossing_hook) g_crossing_hook(Crossing::IntoHost); }
  ~HostScope() { if (g_crossing_hook) g_crossing_hook(Crossing::OutOfHost); }
};
}  // namespace

intptr_t SE_CALL hostCallback(void* record, int32_t opcode, int32_t index, int32_t value,
                              void* ptr, float f) {
  const HostScope scope;
  const HalfLink* link = CalledHalf::get();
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
  const std::lock_guard<std::mutex> hold(g_registry_lock);
  registered()[link.record] = &link;
}

void unregisterHalf(const HalfLink& link) {
  const std::lock_guard<std::mutex> hold(g_registry_lock);
  auto it = registered().find(link.record);
  if (it != registered().end() && it->second == &link) registered().erase(it);
}

void setCrossingHook(CrossingHook hook) { g_crossing_hook = hook; }

unsigned long strayCallbacks() { return g_stray; }

}  // namespace host
