// The second interface's host-facing record, the record of an event the host
// posts, and this interface's dispatcher and host-callback opcodes.
//
// The shared vocabulary (HostCallback, ModuleProperties, SEPinProperties,
// DT_/DR_/IO_/PS_ and the common EV_ types) comes from common.h. The opcodes
// below live in namespace sep: their numbers differ from the first
// interface's enumerators of the same names, and a host serves both. This
// header is therefore C++ only.
#pragma once

#ifndef __cplusplus
#error "plugin_interface/second_interface.h is C++ only: its opcodes live in namespace sep"
#endif

#include <stddef.h>
#include <stdint.h>

#include "plugin_interface/calling_convention.h"
#include "plugin_interface/common.h"

extern "C" {

struct SEP_MODULE;

// Host to module, any time after main; result int32 per opcode. For
// DISP_CLOSE the object is destroyed before the entry returns 1.
typedef int32_t(SE_CALL* SepDispatcher)(SEP_MODULE* record, int32_t opcode, int32_t index,
                                        int32_t value, void* ptr, float f);
// Audio thread, after open: samples [start, start + count) of every buffer,
// split inside the module at the time stamps of queued events.
typedef void(SE_CALL* SepProcess)(SEP_MODULE* record, int32_t start, int32_t count);

// 108 bytes inside the module object; main returns its address. Zeroed at
// construction, then the five fields below are set and never change.
struct SEP_MODULE {
  uint32_t module_number;    // constant fixed per module, eg: 0x11E85057
  SepDispatcher dispatcher;  // dispatcher entry
  int32_t reserved0[6];      // 0
  void* object;              // the module object holding this record
  int32_t reserved1;         // 0
  int32_t constant_one;      // 1
  SepProcess process;        // process entry; never changes
  int32_t reserved2[15];     // 0
};

// An event the host hands to DISP_POST_EVENT; the module copies it.
struct SepPostedEvent {
  uint32_t time_stamp;  // sample clock at which it takes effect, eg: 1010
  int32_t event_type;   // EV_PIN_CHANGE or EV_MESSAGE
  int32_t value1;       // EV_PIN_CHANGE: the pin's new status
  int32_t value2;       // EV_PIN_CHANGE: the pin's new value (by datatype)
  intptr_t ptr_field;   // EV_PIN_CHANGE: pin index
};

}  // extern "C"

namespace sep {

// Event type of this interface only: a call the module posts to itself.
enum : int32_t { EV_DEFERRED_CALL = 3 };

// Dispatcher opcodes (arguments are those of the dispatcher entry).
enum : int32_t {
  DISP_OPEN = 0,                   // -> open: sample clock, pin table; 0
  DISP_CLOSE = 1,                  // -> close, then the object is destroyed; 1
  DISP_SET_SAMPLE_RATE = 2,        // float: sample rate; 0
  DISP_SET_BLOCK_SIZE = 3,         // value: block size; 0
  DISP_QUERY_4 = 4,                // pointer: a host record; 1 for yes, 0 for no
  DISP_QUERY_5 = 5,                // as opcode 4
  DISP_GET_PIN_PROPERTIES = 6,     // index, pointer to SEPinProperties; 1 if the pin exists
  DISP_POST_EVENT = 7,             // pointer to SepPostedEvent, queued by time stamp; 0
  DISP_RESYNC = 8,                 // re-read the sample clock, restamp older events; 0
  DISP_GET_MODULE_PROPERTIES = 9,  // pointer to ModuleProperties: name, id, about; 1 if filled
  DISP_EVENTS_IDLE = 10,           // 1 if no event is queued, else 0
  DISP_QUERY_11 = 11,              // 1001 in the clock's edition, 0 in the random generator's
};

// Host-callback opcodes (arguments not listed are 0).
enum : int32_t {
  HOST_PIN_STATUS = 0,     // index pin, value status, pointer = sample clock; none
  HOST_IS_CONNECTED = 1,   // index pin; non-zero if connected
  HOST_PIN_VALUE = 2,      // index pin, value = new value of a DT_STRING pin; none
  HOST_SAMPLE_CLOCK = 3,   // current sample clock, unsigned 32-bit
  HOST_PIN_NOTIFY = 4,     // shape of HOST_PIN_STATUS; offered, unused by the modules
  HOST_PIN_BUFFER = 7,     // index pin; address of its sample buffer
  HOST_BUFFER_CLOCK = 8,   // index pin; sample clock of element 0 of its buffer
  HOST_SLEEP = 10,         // none; nothing to compute until an event arrives
  HOST_PIN_COUNT = 14,     // number of pins the host holds for the instance
};

// Answer to DISP_QUERY_11 in the clock's edition.
constexpr int32_t kQuery11Answer = 1001;

}  // namespace sep

#if SE_ABI_32
static_assert(sizeof(SEP_MODULE) == 108, "SEP_MODULE layout");
static_assert(offsetof(SEP_MODULE, module_number) == 0, "SEP_MODULE layout");
static_assert(offsetof(SEP_MODULE, dispatcher) == 4, "SEP_MODULE layout");
static_assert(offsetof(SEP_MODULE, reserved0) == 8, "SEP_MODULE layout");
static_assert(offsetof(SEP_MODULE, object) == 32, "SEP_MODULE layout");
static_assert(offsetof(SEP_MODULE, reserved1) == 36, "SEP_MODULE layout");
static_assert(offsetof(SEP_MODULE, constant_one) == 40, "SEP_MODULE layout");
static_assert(offsetof(SEP_MODULE, process) == 44, "SEP_MODULE layout");
static_assert(offsetof(SEP_MODULE, reserved2) == 48, "SEP_MODULE layout");

static_assert(sizeof(SepPostedEvent) == 20, "SepPostedEvent layout");
static_assert(offsetof(SepPostedEvent, time_stamp) == 0, "SepPostedEvent layout");
static_assert(offsetof(SepPostedEvent, event_type) == 4, "SepPostedEvent layout");
static_assert(offsetof(SepPostedEvent, value1) == 8, "SepPostedEvent layout");
static_assert(offsetof(SepPostedEvent, value2) == 12, "SepPostedEvent layout");
static_assert(offsetof(SepPostedEvent, ptr_field) == 16, "SepPostedEvent layout");
#endif
