// The first interface's GUI half: its host-facing record and opcodes. Valid C
// and C++.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "plugin_interface/calling_convention.h"
#include "plugin_interface/common.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SEGUI_MODULE SEGUI_MODULE;

// Host to GUI half, on the host's user-interface side; result int32.
typedef int32_t(SE_CALL* SeguiDispatcher)(SEGUI_MODULE* record, int32_t opcode, int32_t index,
                                          int32_t value, void* ptr, float f);

// 40 bytes inside the GUI object; makeModule type 2 returns its address.
struct SEGUI_MODULE {
  uint32_t magic;              // SEGUI_MAGIC, bytes "MPES" in memory order
  int32_t version;             // 1
  SeguiDispatcher dispatcher;  // dispatcher entry
  int32_t host_handle;         // the value passed to makeModule
  void* object;                // the GUI object itself
  int32_t reserved[5];         // 0
};

#ifdef __cplusplus
}  // extern "C"
#endif

static const uint32_t SEGUI_MAGIC = 0x5345504D;

// Dispatcher opcodes of the GUI half (a table of its own).
enum {
  GUI_INITIALISE = 0,         // index: flag is (index == 1); 0
  GUI_CLOSE = 1,              // close, then the object is destroyed; 1
  GUI_MESSAGE = 6,            // index size, value, pointer bytes: onDspMessage; 0
  GUI_PIN_VALUE_CHANGED = 7,  // index pin: onGuiPinValueChanged; 0
};

// GUI host-callback opcodes (distinct from the DSP table's numbers).
enum {
  HOST_GUI_SET_TEXT = 6,    // index pin, pointer text
  HOST_GUI_GET_TEXT = 7,    // index pin; address of the host's text
  HOST_GUI_ADD_PIN = 8,     // index datatype, value direction, pointer name
  HOST_GUI_GET_VALUE = 14,  // index pin, pointer 32-bit cell the host fills
  HOST_GUI_SET_VALUE = 15,  // index pin, value (integer pins) or float (float pins)
};

#if SE_ABI_32
static_assert(sizeof(SEGUI_MODULE) == 40, "SEGUI_MODULE layout");
static_assert(offsetof(SEGUI_MODULE, magic) == 0, "SEGUI_MODULE layout");
static_assert(offsetof(SEGUI_MODULE, version) == 4, "SEGUI_MODULE layout");
static_assert(offsetof(SEGUI_MODULE, dispatcher) == 8, "SEGUI_MODULE layout");
static_assert(offsetof(SEGUI_MODULE, host_handle) == 12, "SEGUI_MODULE layout");
static_assert(offsetof(SEGUI_MODULE, object) == 16, "SEGUI_MODULE layout");
static_assert(offsetof(SEGUI_MODULE, reserved) == 20, "SEGUI_MODULE layout");
#endif
