// The patch's fast path as an instance sees it: the slot the patch keeps
// for it in signal order, and the instance's hold on that slot, through
// which any part that gives the instance something to do takes it off the
// direct call. The patch fills and reads the slots; the parts only leave.
#pragma once

#include <cstdint>

#include "host/callback_router.h"
#include "plugin_interface/common.h"

namespace host {

class Instance;

// The patch's compact view of one instance, kept in signal order in one
// array so that a block of instances with nothing to deliver is a run of
// plain calls. Valid while the patch is open.
struct RunSlot {
  using Process = void(SE_CALL*)(void* module, int32_t start, int32_t count);
  Process process = nullptr;     // the process entry, for a direct call
  void* module = nullptr;        // its first argument
  const HalfLink* link = nullptr;
  Instance* instance = nullptr;
  bool direct = false;           // the whole block is one call and nothing else
  bool called_back = false;      // the module called the host during that call
};

class SlotHold {
 public:
  void attach(RunSlot* slot) { m_slot = slot; }
  RunSlot* slot() const { return m_slot; }
  bool direct() const { return m_slot && m_slot->direct; }
  // The next block is not one direct call: something waits for it.
  void leave() {
    if (m_slot) m_slot->direct = false;
  }

 private:
  RunSlot* m_slot = nullptr;
};

}  // namespace host
