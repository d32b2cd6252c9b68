// What the tests and the probe module say to each other through DISP_CUSTOM:
// the command goes in the index, its record in the pointer. The probe lives
// in the same process as the test, so records are shared directly.
#pragma once

#include <cstdint>

namespace probe {

enum Command : int32_t {
  SET_SCENARIO = 1,  // int32_t*: which pin records the module declares
  SET_ROUTINE = 2,   // int32_t*: 1 writes 1.0, 2 writes 2.0
  GET_PINS = 3,      // PinsReport*
  GET_LOG = 4,       // Log*
  CALL_GET_PIN = 5,  // int32_t*: pin index, calls getPin
  VALUE_AT_CLOCK = 6,  // ValueAtClock*
  TRANSMIT = 7,      // Transmit*
  SCHEDULE = 8,      // uint32_t*: time stamp (earlier edition only)
};

enum Scenario : int32_t {
  BASIC = 0,          // In, Out (with variables), Choice, Text, Dup (auto-duplicate)
  UI_ONLY = 1,        // A, UI (IO_UI_COMMUNICATION), B
  UI_DUAL = 2,        // A, UI (IO_UI_COMMUNICATION | IO_UI_DUAL), B
  STORE_INPUT = 3,    // an input with IO_PATCH_STORE alone
  STORE_OUTPUT = 4,   // an output with IO_PATCH_STORE
  STORE_PRIVATE = 5,  // an input with IO_PATCH_STORE | IO_PRIVATE
  OWN_SLOTS = 6,      // choice, bool, float, word, text, samples: no variables
  NO_PINS = 7,
};

struct PinEntry {
  int32_t index;
  int32_t datatype;
  int32_t status;
  void* variable;
  bool variable_is_own_slot;
  uintptr_t value_at_variable;  // the 32 bits the variable holds
};

struct PinsReport {
  int32_t count;
  PinEntry pins[16];
};

enum LogKind : int32_t { STATUS = 0, RESYNC = 1, RESYNC_INDEX = 2, MESSAGE = 3, CUSTOM = 4, SCHEDULED = 5 };

struct LogEntry {
  int32_t kind;
  int32_t a;  // pin index, resync index, message time stamp
  int32_t b;  // status seen during the call, message value 1
  int32_t c;  // message value 2
};

struct Log {
  int32_t count;
  LogEntry entries[64];
};

struct ValueAtClock {
  int32_t pin;
  float value;
};

struct Transmit {
  int32_t pin;
  uint32_t time_stamp;
  int32_t status;
};

}  // namespace probe
