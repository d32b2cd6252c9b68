// The module's queue of time-stamped events: a singly linked list ordered by
// time stamp, equal stamps in posting order. The queue owns every node and
// the call record of every queued deferred call.
#pragma once

#include "plugin_interface/second_interface.h"

class SEPModule_base;

// Call record of an EV_DEFERRED_CALL: the member function to run on the module.
struct SepDeferredCall {
  SEPModule_base* module;              // the module that scheduled it
  void (SEPModule_base::*function)();  // run with no arguments
};

struct SepEvent {
  uint32_t time_stamp;  // sample clock at which it takes effect
  int32_t event_type;   // EV_PIN_CHANGE, EV_MESSAGE or sep::EV_DEFERRED_CALL
  int32_t value1;       // EV_PIN_CHANGE: new status
  int32_t value2;       // EV_PIN_CHANGE: new value
  intptr_t ptr_field;   // pin index, or the SepDeferredCall's address
  SepEvent* next;       // later event, or null
};

#if SE_ABI_32
static_assert(sizeof(SepEvent) == 24, "SepEvent layout");
static_assert(offsetof(SepEvent, time_stamp) == 0, "SepEvent layout");
static_assert(offsetof(SepEvent, ptr_field) == 16, "SepEvent layout");
static_assert(offsetof(SepEvent, next) == 20, "SepEvent layout");
#endif

class SepEventQueue {
 public:
  SepEventQueue() = default;
  ~SepEventQueue() { clear(); }
  SepEventQueue(const SepEventQueue&) = delete;
  SepEventQueue& operator=(const SepEventQueue&) = delete;

  bool empty() const { return m_head == nullptr; }
  SepEvent* head() const { return m_head; }
  // Takes ownership; places it after every event stamped at or before it.
  void insert(SepEvent* e);
  // Unlinks the head and hands it to the caller.
  SepEvent* popHead();
  // Moves every event stamped before clock to clock; the order stays.
  void restampBefore(uint32_t clock);
  // Frees every node and the call records they carry.
  void clear();

  // Frees one node and, for a deferred call, its call record.
  static void destroy(SepEvent* e);

 private:
  SepEvent* m_head = nullptr;
};
