// The first interface's DSP half: its host-facing record, the event record,
// the record DISP_GET_PROCESS_REF answers, the dispatcher opcodes and the
// host-callback opcodes. Valid C and C++.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "plugin_interface/calling_convention.h"
#include "plugin_interface/common.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SEM_MODULE SEM_MODULE;
typedef struct SeEvent SeEvent;

// Host to module, any time after makeModule; result int32 per opcode.
typedef int32_t(SE_CALL* SemDispatcher)(SEM_MODULE* record, int32_t opcode, int32_t index,
                                        int32_t value, void* ptr, float f);
// Audio thread, after open: samples [start, start + count) of every buffer.
typedef void(SE_CALL* SemProcess)(void* module, int32_t start, int32_t count);
// Audio thread, after open, when the host's clock equals the event's stamp.
typedef void(SE_CALL* SemEventEntry)(void* module, SeEvent* event);

// 48 bytes inside the module object; makeModule type 1 returns its address.
struct SEM_MODULE {
  uint32_t magic;            // constant fixed per module, eg: 0x5D5B01E0
  int32_t version;           // 1
  int32_t host_handle;       // the value passed to makeModule
  void* module;              // the module object itself; first argument of process/event
  int32_t reserved0;         // 0
  SemDispatcher dispatcher;  // dispatcher entry
  SemProcess process;        // current process routine; the empty one until installed
  SemEventEntry event;       // event entry
  int32_t reserved1[4];      // 0
};

// Time-stamped event, six 32-bit words.
struct SeEvent {
  uint32_t time_stamp;  // sample clock at which the event takes effect
  int32_t event_type;   // EV_...
  int32_t int_parm1;    // value 1: a status for EV_PIN_CHANGE
  int32_t int_parm2;    // value 2
  intptr_t ptr_parm;    // pin index, or a routine address for EV_SCHEDULED_CALL
  SeEvent* next;        // link; 0 in a record a module hands to the host
};

// What DISP_GET_PROCESS_REF answers the address of: one per plug-in file,
// shared by all instances, rewritten on every request.
typedef struct SemProcessRefRecord {
  int32_t one;            // 1
  int32_t size;           // bytes of the stored reference: 12, or 16 in the sample player's build
  const void* reference;  // the stored reference: the process routine, then zero words
  int32_t zero;           // 0
} SemProcessRefRecord;

#ifdef __cplusplus
}  // extern "C"
#endif

// First-interface-only event type: pointer field = routine taking the module.
enum { EV_SCHEDULED_CALL = 21 };

// Dispatcher opcodes of the DSP half.
enum {
  DISP_OPEN = 0,                   // -> open; 0
  DISP_CLOSE = 1,                  // -> close, then the object is destroyed; 1
  DISP_SET_SAMPLE_RATE = 2,        // float: sample rate; 0
  DISP_SET_BLOCK_SIZE = 3,         // value: block size; 0
  DISP_QUERY_4 = 4,                // nothing; 0
  DISP_QUERY_5 = 5,                // nothing; 0
  DISP_GET_PIN_PROPERTIES = 6,     // index, pointer to SEPinProperties; 1 if the pin exists
  DISP_POST_EVENT = 7,             // second interface only: contract violation here
  DISP_RESYNC = 8,                 // index; 0
  DISP_GET_MODULE_PROPERTIES = 9,  // nothing here; 0
  DISP_EVENTS_IDLE = 10,           // second interface only: contract violation here
  DISP_QUERY_11 = 11,              // nothing here; 0
  DISP_CUSTOM = 12,                // value, index, pointer -> onCustom; 0
  DISP_GET_PROCESS_REF = 13,       // address of the shared process-reference record
};

// Host-callback opcodes of the DSP halves (float always 0).
enum {
  HOST_PIN_STATUS = 0,                 // index pin, value status, pointer = clock; none
  HOST_IS_CONNECTED = 1,               // index pin; non-zero when connected
  HOST_SAMPLE_CLOCK = 3,               // current sample clock
  HOST_PIN_BUFFER = 7,                 // index pin; address of its sample buffer
  HOST_BUFFER_CLOCK = 8,               // index pin; clock of the buffer's first sample
  HOST_TIME_INFO = 9,                  // value 0x2600; address of HostTimeInfo, or null
  HOST_SLEEP = 10,                     // none; the host may stop calling process
  HOST_PIN_COUNT = 14,                 // number of pins the host holds
  HOST_RESOLVE_FILENAME = 16,          // index pin, value capacity, pointer buffer
  HOST_SEND_TO_GUI = 17,               // index size, pointer bytes
  HOST_ADD_EVENT = 19,                 // pointer SeEvent, copied by the host
  HOST_PROCESS_FUNCTION_CHANGED = 22,  // none; take the new process entry
};

#if SE_ABI_32
static_assert(sizeof(SEM_MODULE) == 48, "SEM_MODULE layout");
static_assert(offsetof(SEM_MODULE, magic) == 0, "SEM_MODULE layout");
static_assert(offsetof(SEM_MODULE, version) == 4, "SEM_MODULE layout");
static_assert(offsetof(SEM_MODULE, host_handle) == 8, "SEM_MODULE layout");
static_assert(offsetof(SEM_MODULE, module) == 12, "SEM_MODULE layout");
static_assert(offsetof(SEM_MODULE, reserved0) == 16, "SEM_MODULE layout");
static_assert(offsetof(SEM_MODULE, dispatcher) == 20, "SEM_MODULE layout");
static_assert(offsetof(SEM_MODULE, process) == 24, "SEM_MODULE layout");
static_assert(offsetof(SEM_MODULE, event) == 28, "SEM_MODULE layout");
static_assert(offsetof(SEM_MODULE, reserved1) == 32, "SEM_MODULE layout");

static_assert(sizeof(SeEvent) == 24, "SeEvent layout");
static_assert(offsetof(SeEvent, time_stamp) == 0, "SeEvent layout");
static_assert(offsetof(SeEvent, event_type) == 4, "SeEvent layout");
static_assert(offsetof(SeEvent, int_parm1) == 8, "SeEvent layout");
static_assert(offsetof(SeEvent, int_parm2) == 12, "SeEvent layout");
static_assert(offsetof(SeEvent, ptr_parm) == 16, "SeEvent layout");
static_assert(offsetof(SeEvent, next) == 20, "SeEvent layout");

static_assert(sizeof(SemProcessRefRecord) == 16, "SemProcessRefRecord layout");
static_assert(offsetof(SemProcessRefRecord, one) == 0, "SemProcessRefRecord layout");
static_assert(offsetof(SemProcessRefRecord, size) == 4, "SemProcessRefRecord layout");
static_assert(offsetof(SemProcessRefRecord, reference) == 8, "SemProcessRefRecord layout");
static_assert(offsetof(SemProcessRefRecord, zero) == 12, "SemProcessRefRecord layout");
#endif
