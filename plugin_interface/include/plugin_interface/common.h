// Records and constants shared by both plug-in interfaces: the host callback,
// the module and pin description records, and the pin vocabulary. Valid C
// and C++.
//
// The layouts are someone else's (the host's) and must never drift: every
// record has its size and field offsets asserted for the 32-bit targets.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "plugin_interface/calling_convention.h"

#ifdef __cplusplus
extern "C" {
#endif

// The host's function. Arguments: the calling half's own record address, the
// opcode, index, value, pointer and float of that opcode. Returns a number or
// an address according to the opcode. Any thread the host calls the module on.
typedef intptr_t(SE_CALL* HostCallback)(void* record, int32_t opcode, int32_t index,
                                        int32_t value, void* ptr, float f);

// Description of a module, owned by the host, filled by the module.
typedef struct ModuleProperties {
  const char* name;     // module name the host shows, eg: "ZT_One_Tick"
  const char* id;       // unique identifier, eg: "One_Tick_Z-1_ZT2003"
  const char* about;    // multi-line about and help text
  int32_t reserved;     // never written by a module
  int32_t flags;        // 0x100 for a module whose GUI half works; else untouched
  int32_t sdk_version;  // framework version followed: 2230, or 2080 (earlier)
} ModuleProperties;

// Description of one pin, filled by the module's getPinProperties.
typedef struct SEPinProperties {
  void* variable_ptr;          // module variable bound to the pin; null: own slot
  int32_t direction;           // DR_IN or DR_OUT
  int32_t datatype;            // DT_...
  const char* name;            // pin label, eg: "Signal In"
  const char* default_value;   // default as text, eg: "0"; null for none
  const char* datatype_extra;  // choice list "OFF,ON", or file extension "wav"
  int32_t flags;               // sum of IO_... flags
  int32_t reserved;            // left zero
} SEPinProperties;

#ifdef __cplusplus
}  // extern "C"
#endif

// The enumerations below are int in C and promote to int in C++; every value
// is spelled out.

// Pin datatypes (SEPinProperties::datatype).
enum {
  DT_CHOICE = 0,   // 16-bit integer: value of the chosen list item
  DT_STRING = 1,   // text pointer managed by the host
  DT_BOOL = 4,     // 8-bit, 0 or 1
  DT_FSAMPLE = 5,  // pointer to a buffer of 32-bit float samples
  DT_FLOAT = 6,    // 32-bit float
  DT_WORD = 8,     // 32-bit value
};

// Pin directions.
enum {
  DR_IN = 0,   // the host writes the variable
  DR_OUT = 1,  // the module writes it
};

// Pin flags (SEPinProperties::flags).
enum {
  IO_AUTO_DUPLICATE = 0x8,      // last pin repeats up to the host's pin count
  IO_FILE_PATH = 0x10,          // DT_STRING input naming a file
  IO_PRIVATE = 0x100,           // private pin
  IO_UI_COMMUNICATION = 0x400,  // links the halves; no DSP pin unless IO_UI_DUAL
  IO_UI_DUAL = 0x8000,          // with IO_UI_COMMUNICATION: the DSP pin exists too
  IO_PATCH_STORE = 0x10000,     // the value belongs to the stored patch
};

// Pin statuses, the value of EV_PIN_CHANGE and of HOST_PIN_STATUS.
enum {
  PS_QUIET = 0,         // the value does not change
  PS_CHANGED_ONCE = 1,  // changed once at the time stamp and stays
  PS_STREAMING = 2,     // a changing stream
};

// Event types common to both interfaces.
enum {
  EV_PIN_CHANGE = 0,  // pointer field: pin index; value 1: new status
  EV_MESSAGE = 2,     // value 1, value 2 (16-bit)
};

#if SE_ABI_32
static_assert(sizeof(ModuleProperties) == 24, "ModuleProperties layout");
static_assert(offsetof(ModuleProperties, name) == 0, "ModuleProperties layout");
static_assert(offsetof(ModuleProperties, id) == 4, "ModuleProperties layout");
static_assert(offsetof(ModuleProperties, about) == 8, "ModuleProperties layout");
static_assert(offsetof(ModuleProperties, reserved) == 12, "ModuleProperties layout");
static_assert(offsetof(ModuleProperties, flags) == 16, "ModuleProperties layout");
static_assert(offsetof(ModuleProperties, sdk_version) == 20, "ModuleProperties layout");

static_assert(sizeof(SEPinProperties) == 32, "SEPinProperties layout");
static_assert(offsetof(SEPinProperties, variable_ptr) == 0, "SEPinProperties layout");
static_assert(offsetof(SEPinProperties, direction) == 4, "SEPinProperties layout");
static_assert(offsetof(SEPinProperties, datatype) == 8, "SEPinProperties layout");
static_assert(offsetof(SEPinProperties, name) == 12, "SEPinProperties layout");
static_assert(offsetof(SEPinProperties, default_value) == 16, "SEPinProperties layout");
static_assert(offsetof(SEPinProperties, datatype_extra) == 20, "SEPinProperties layout");
static_assert(offsetof(SEPinProperties, flags) == 24, "SEPinProperties layout");
static_assert(offsetof(SEPinProperties, reserved) == 28, "SEPinProperties layout");
#endif
