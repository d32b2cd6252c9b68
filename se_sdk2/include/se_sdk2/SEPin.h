// The DSP half's object for one host pin.
#pragma once

#include "plugin_interface/first_interface.h"

class SEModule_base;

class SEPin {
 public:
  SEPin() = default;
  virtual ~SEPin() = default;

  // Binds the pin; called by the base open only.
  void setup(SEModule_base* module, int32_t index, int32_t datatype, void* variable);

  // Stores the host's status, tells the module, then turns a one-off change
  // into PS_QUIET. Called by the base's event handling only.
  void setStatus(int32_t status);
  // HOST_PIN_STATUS for this (output) pin, stamped at or after SampleClock().
  // Inline, in SEModule_base.h.
  inline void transmitStatus(uint32_t time_stamp, int32_t status);
  // Value of a DT_FSAMPLE pin at the current sample clock; usable outside a
  // process call.
  float valueAtClock();
  bool isConnected();

  int32_t getStatus() const { return m_status; }
  int32_t getIndex() const { return m_index; }
  int32_t getDatatype() const { return m_datatype; }
  void* getVariablePtr() const { return m_variable; }

 private:
  void* m_variable = nullptr;        // module variable, or &m_slot, or null
  SEModule_base* m_module = nullptr;  // owning module
  int32_t m_index = 0;               // index the host uses for the pin
  int32_t m_status = PS_QUIET;       // last status received
  int32_t m_datatype = 0;            // DT_...
  uintptr_t m_slot = 0;              // own storage when no module variable (32 bits)
};
