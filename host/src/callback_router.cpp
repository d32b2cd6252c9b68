#include "host/callback_router.h"

#include <unordered_map>

namespace host {
namespace {
std::unordered_map<const void*, CallbackHandler>& handlers() {
  static std::unordered_map<const void*, CallbackHandler> map;
  return map;
}
unsigned long g_stray = 0;
CallbackHook g_hook = nullptr;

struct HookScope {
  HookScope() { if (g_hook) g_hook(true); }
  ~HookScope() { if (g_hook) g_hook(false); }
};
}  // namespace

intptr_t SE_CALL hostCallback(void* record, int32_t opcode, int32_t index, int32_t value,
                              void* ptr, float f) {
  const HookScope scope;
  auto it = handlers().find(record);
  if (it == handlers().end()) {
    ++g_stray;
    return 0;
  }
  // A copy: the handler may close the half and unregister it.
  CallbackHandler handler = it->second;
  return handler(opcode, index, value, ptr, f);
}

void registerRecord(const void* record, CallbackHandler handler) {
  handlers()[record] = std::move(handler);
}

void setCallbackHook(CallbackHook hook) { g_hook = hook; }

void unregisterRecord(const void* record) { handlers().erase(record); }

unsigned long strayCallbacks() { return g_stray; }

}  // namespace host
