/*
 * Holds one pin's binding to the module and moves its values and status to and from the host. init
 * decides where the value lives: in the module's variable, in the pin's own storage, or nowhere.
 * storeValue and currentValue then work through that one pointer, and host calls go through the
 * owning module, so init must come first.
 */
#include "sep_framework/SEPPin.h"

#include <cstring>

#include "sep_framework/SEPModule_base.h"

void SEPPin::init(SEPModule_base* module, int32_t index, int32_t datatype, void* variable,
                  bool repeated) {
  m_module = module;
  m_index = index;
  m_datatype = datatype;
  m_variable = variable;
  m_status = PS_QUIET;
  m_storage = 0;
  if (variable) return;
#if SEP_FRAMEWORK_EDITION == SEP_EDITION_DESCRIBED_PINS
  // Only the repeated pins get storage: the buffer the host gives for them.
  if (repeated) {
    // For a sample pin the storage holds the address of the host's buffer, not a sample, so
    // m_variable points to a pointer.
    m_storage = static_cast<uintptr_t>(module->callHost(sep::HOST_PIN_BUFFER, index));
    m_variable = &m_storage;
  }
#else
  (void)repeated;
  switch (datatype) {
    case DT_CHOICE:
    case DT_BOOL:
    case DT_FLOAT:
      m_variable = &m_storage;  // 16-bit 0, false or 0.0f: the storage is cleared
      break;
    case DT_FSAMPLE:
      m_storage = static_cast<uintptr_t>(module->callHost(sep::HOST_PIN_BUFFER, index));
      m_variable = &m_storage;
      break;
    default:
      break;
  }
#endif
}

void SEPPin::storeValue(int32_t value) {
  if (m_datatype == DT_STRING) {
    // The value is passed on to the host under this pin's index; nothing is written to m_variable
    // here.
    m_module->callHost(sep::HOST_PIN_VALUE, m_index, value);
    return;
  }
  if (!m_variable) return;
  switch (m_datatype) {
    case DT_CHOICE: {
      const int16_t choice = static_cast<int16_t>(value);
      std::memcpy(m_variable, &choice, sizeof choice);
      break;
    }
    case DT_BOOL: {
      // Any nonzero value becomes 1; simply keeping the low byte would turn 256 into false.
      const uint8_t flag = value != 0 ? 1 : 0;
      std::memcpy(m_variable, &flag, sizeof flag);
      break;
    }
    case DT_FLOAT:
      std::memcpy(m_variable, &value, sizeof value);  // the float's bit pattern
      break;
    default:
      break;  // a sample pin's value lives in its buffer
  }
}

void SEPPin::sendStatus(int32_t status) {
  // The clock travels as a number in the pointer argument; it is not an address.
  m_module->callHost(sep::HOST_PIN_STATUS, m_index, status,
                     reinterpret_cast<void*>(static_cast<uintptr_t>(m_module->sampleClock())));
}

void SEPPin::sendNotify(int32_t value) {
  m_module->callHost(sep::HOST_PIN_NOTIFY, m_index, value,
                     reinterpret_cast<void*>(static_cast<uintptr_t>(m_module->sampleClock())));
}

bool SEPPin::isConnected() { return m_module->callHost(sep::HOST_IS_CONNECTED, m_index) != 0; }

float SEPPin::currentValue() {
  if (m_datatype != DT_FSAMPLE || !m_variable) return 0.0f;
  const float* buffer;
  std::memcpy(&buffer, m_variable, sizeof buffer);
  if (!buffer) return 0.0f;
  const uint32_t first = static_cast<uint32_t>(m_module->callHost(sep::HOST_BUFFER_CLOCK, m_index));
  // Unsigned subtraction lets one comparison catch both ends: with first 1000, clock 1010 gives
  // 10, while clock 999 wraps to 4294967295 and fails the range check.
  const uint32_t offset = m_module->sampleClock() - first;
  // A buffer holds one block; a clock outside it has no sample to read.
  const int32_t block_size = m_module->blockSize();
  if (block_size <= 0 || offset >= static_cast<uint32_t>(block_size)) return 0.0f;
  return buffer[offset];
}
