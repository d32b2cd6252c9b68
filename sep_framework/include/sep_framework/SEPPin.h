// The second-interface module's object for one host pin.
#pragma once

#include "plugin_interface/second_interface.h"
#include "sep_framework/framework_config.h"

class SEPModule_base;

class SEPPin {
 public:
  SEPPin() = default;
  virtual ~SEPPin() = default;

  // Binds the pin; called by the base open only. A repeated pin is one that
  // IO_AUTO_DUPLICATE adds beyond the described pins.
  void init(SEPModule_base* module, int32_t index, int32_t datatype, void* variable,
            bool repeated);

  // Stores the new value of an EV_PIN_CHANGE by datatype (a DT_STRING value
  // goes to the host with HOST_PIN_VALUE instead). Called by event handling.
  void storeValue(int32_t value);
  void setStatus(int32_t status) { m_status = status; }

  // HOST_PIN_STATUS for this (output) pin at the module's sample clock.
  void sendStatus(int32_t status);
  // The same shape on HOST_PIN_NOTIFY; no module of ours uses it.
  void sendNotify(int32_t value);
  bool isConnected();
  // Sample of a DT_FSAMPLE pin at the module's sample clock, for use outside
  // a process call; 0 when the host gives no buffer or a clock outside it.
  float currentValue();

  int32_t status() const { return m_status; }
  int32_t index() const { return m_index; }
  int32_t datatype() const { return m_datatype; }
  void* variable() const { return m_variable; }

 private:
  void* m_variable = nullptr;           // module field, &m_storage, or null
  SEPModule_base* m_module = nullptr;   // owning module
  int32_t m_index = 0;                  // index the host uses for the pin
  int32_t m_status = PS_QUIET;          // PS_QUIET, PS_CHANGED_ONCE or PS_STREAMING
  int32_t m_datatype = 0;               // DT_...
  uintptr_t m_storage = 0;              // own 32 bits: list value, bool, float or buffer address
};
