#include "se_sdk2/SEPin.h"

#include "se_sdk2/SEModule_base.h"
#include "se_sdk2/contract_check.h"

void SEPin::setup(SEModule_base* module, int32_t index, int32_t datatype, void* variable) {
  m_module = module;
  m_index = index;
  m_datatype = datatype;
  m_variable = variable;
  m_status = PS_QUIET;
  m_slot = 0;
  if (variable) return;
  switch (datatype) {
    case DT_CHOICE:
    case DT_BOOL:
    case DT_FLOAT:
      m_variable = &m_slot;
      break;
#if SE_SDK2_EDITION != 2080
    case DT_WORD:
      m_variable = &m_slot;
      break;
#endif
    case DT_FSAMPLE:
      m_slot = static_cast<uintptr_t>(module->callHost(HOST_PIN_BUFFER, index));
      m_variable = &m_slot;
      break;
    default:
      break;
  }
}

// A pin beyond those the module describes, which a host may count, is never
// set up: it has no module and stays inert.

void SEPin::setStatus(int32_t status) {
  if (!m_module) return;
  m_status = status;
  m_module->onPinStatusChange(this);
  if (status == PS_CHANGED_ONCE) m_status = PS_QUIET;
}

float SEPin::valueAtClock() {
  SE_CONTRACT(m_datatype == DT_FSAMPLE, "m_datatype == DT_FSAMPLE", "SEPin", 125);
  if (m_datatype != DT_FSAMPLE || !m_module) return 0.0f;
  const uint32_t start = static_cast<uint32_t>(m_module->callHost(HOST_BUFFER_CLOCK, m_index));
  const uint32_t now = m_module->SampleClock();
  const float* buffer = m_variable ? *static_cast<float* const*>(m_variable) : nullptr;
  // No buffer (no host, or a host that answered null): nothing to read.
  if (!buffer) return 0.0f;
  return buffer[now - start];
}

bool SEPin::isConnected() {
  return m_module && m_module->callHost(HOST_IS_CONNECTED, m_index) != 0;
}
