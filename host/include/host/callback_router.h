// The one HostCallback the host hands to every module. The host knows which
// half it is calling into, so a callback made during that call is matched to
// its half by comparing the record address the module passes first; only a
// call from elsewhere (a module keeping another half's record) is looked up.
#pragma once

#include <cstdint>

#include "host/call_log.h"
#include "host/thread_slot.h"
#include "plugin_interface/common.h"

namespace host {

class Instance;

// One half of an instance as the host's callback sees it; lives as long as
// the half is registered.
struct HalfLink {
  const void* record = nullptr;
  Instance* owner = nullptr;
  Half half = Half::Dsp;
};

intptr_t SE_CALL hostCallback(void* record, int32_t opcode, int32_t index, int32_t value,
                              void* ptr, float f);
void registerHalf(const HalfLink& link);
void unregisterHalf(const HalfLink& link);

// Each crossing of the plug-in boundary, so that a validator can count the
// module's own work apart from the host's: calls into a half (process,
// event, dispatcher) and the half's callbacks into the host. They nest.
enum class Crossing { IntoModule, OutOfModule, IntoHost, OutOfHost };
using CrossingHook = void (*)(Crossing crossing);
void setCrossingHook(CrossingHook hook);

// The half the host is calling into on this thread, if any.
struct CalledHalfTag;
using CalledHalf = ThreadSlot<const HalfLink, CalledHalfTag>;
inline CrossingHook g_crossing_hook = nullptr;

// Marks the half being called into for the scope's lifetime; nests. On the
// path of every process call, so it stays inline.
class CallInto {
 public:
  explicit CallInto(const HalfLink& link) : m_previous(CalledHalf::get()) {
    CalledHalf::set(&link);
    if (g_crossing_hook) g_crossing_hook(Crossing::IntoModule);
  }
  ~CallInto() {
    if (g_crossing_hook) g_crossing_hook(Crossing::OutOfModule);
    CalledHalf::set(m_previous);
  }
  CallInto(const CallInto&) = delete;
  CallInto& operator=(const CallInto&) = delete;

 private:
  const HalfLink* m_previous;
};

// Calls whose record the host did not know (a module passing a wrong address).
unsigned long strayCallbacks();

}  // namespace host
