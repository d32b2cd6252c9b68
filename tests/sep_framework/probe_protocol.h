// The probe module's side channel to the scripted host: host-callback
// opcodes it reports with, and dispatcher opcodes by which a test asks it
// about its pins. Numbers far above both interfaces' opcodes.
#pragma once

#include <cstdint>

namespace probe {

// Probe to host.
enum : int32_t {
  REPORT_PROCESS = 1000,     // index start, value count, ptr sample clock, f routine (0 A, 1 B)
  REPORT_PIN_CHANGE = 1001,  // index pin, value status seen, ptr sample clock, f value read
  REPORT_MESSAGE = 1002,     // index value 1, value value 2, ptr time stamp
  REPORT_DEFERRED = 1003,    // ptr sample clock
};

// Host to probe (dispatcher).
enum : int32_t {
  ASK_PIN_STATUS = 100,    // index pin; status, or -1 without pin
  ASK_PIN_DATATYPE = 101,  // index pin; datatype, or -1 without pin
  ASK_PIN_WORD = 102,      // index pin, ptr int32 out: the 32 bits at the variable; 0 when none
  ASK_PIN_COUNT = 103,     // pins in the table
  ASK_DEFERRED = 104,      // value time stamp: schedule a deferred call
  ASK_SLEEPY = 105,        // value countdown: select the sleeping wrapper
  ASK_VARIABLE_IS_OWN = 106,  // index pin; 1 when the variable is the module's field
};

// Message value 1 that switches the probe's process routine.
enum : int32_t { MESSAGE_ROUTINE_A = 1, MESSAGE_ROUTINE_B = 2 };

// Pins the probe describes; the last repeats.
enum : int32_t {
  PIN_CHOICE = 0,
  PIN_TEXT = 1,
  PIN_BOOL = 2,
  PIN_FLOAT = 3,
  PIN_SIGNAL = 4,  // DT_FSAMPLE with a module variable
  PIN_WORD = 5,
  PIN_EXTRA = 6,   // DT_FSAMPLE output, no variable, IO_AUTO_DUPLICATE
  DESCRIBED_PINS = 7,
};

}  // namespace probe
