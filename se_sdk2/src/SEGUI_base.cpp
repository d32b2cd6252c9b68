/*
 * Links a module's GUI half to the host in both directions. The host calls the record's
 * dispatcher, which finds the object through the record and turns each opcode into a handler call.
 * Requests go the other way through callHost, which passes the record along. GuiPin reads and
 * writes go to the host each time, reads by way of one cell that all pins of the object share.
 */
#include "se_sdk2/SEGUI_base.h"

#include <cstring>

float GuiPin::getValueFloat() const {
  // The cell holds raw bits, so they are copied rather than converted: 0x3F800000 reads as 1.0,
  // where a cast would give 1065353216.0.
  const uint32_t cell = m_owner->readValueCell(m_index);
  float value;
  std::memcpy(&value, &cell, sizeof value);
  return value;
}

int32_t GuiPin::getValueInt() const {
  return static_cast<int32_t>(m_owner->readValueCell(m_index));
}

void GuiPin::setValueFloat(float value) const {
  // The float travels in the last argument and setValueInt's number in value; both use one opcode,
  // with the other argument zero.
  m_owner->callHost(HOST_GUI_SET_VALUE, m_index, 0, nullptr, value);
}

void GuiPin::setValueInt(int32_t value) const {
  m_owner->callHost(HOST_GUI_SET_VALUE, m_index, value, nullptr, 0.0f);
}

void GuiPin::setValueText(const char* text) const {
  m_owner->callHost(HOST_GUI_SET_TEXT, m_index, 0, const_cast<char*>(text));
}

SEGUI_base::SEGUI_base(HostCallback host, int32_t host_handle) : m_host(host) {
  std::memset(&m_record, 0, sizeof m_record);
  m_record.magic = SEGUI_MAGIC;
  m_record.version = 1;
  m_record.dispatcher = &dispatcherEntry;
  m_record.host_handle = host_handle;
  m_record.object = this;
}

int32_t SE_CALL SEGUI_base::dispatcherEntry(SEGUI_MODULE* record, int32_t opcode, int32_t index,
                                            int32_t value, void* ptr, float f) {
  return static_cast<SEGUI_base*>(record->object)->dispatch(opcode, index, value, ptr, f);
}

int32_t SEGUI_base::dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float f) {
  switch (opcode) {
    case GUI_INITIALISE:
      initialise(index == 1);
      return 0;
    case GUI_CLOSE:
      // close runs while the object is still whole. After the delete neither it nor the record
      // inside it may be touched, so the answer is a constant.
      close();
      delete this;
      return 1;
    case 2:
      guiOperation2(index, ptr);
      return 0;
    case 3:
      guiOperation3(ptr, f, IndexValuePair{index, value});
      return 0;
    case 4:
      guiOperation4(ptr, f, IndexValuePair{index, value});
      return 0;
    case 5:
      guiOperation5(ptr, f, IndexValuePair{index, value});
      return 0;
    case GUI_MESSAGE:
#if SE_SDK2_EDITION == 2080
      onDspMessage(index, ptr);
#else
      onDspMessage(value, index, ptr);
#endif
      return 0;
    case GUI_PIN_VALUE_CHANGED:
      onGuiPinValueChanged(GuiPin(this, index));
      return 0;
    case 8:
      guiOperation8(ptr);
      return 0;
    case 9:
      guiOperation9(ptr);
      return 0;
#if SE_SDK2_EDITION != 2080
    case 10:
      return guiQuery10() ? 1 : 0;
    case 11:
      guiOperation11(index);
      return 0;
    case 12:
      guiOperation12(index);
      return 0;
#endif
    default:
      return 0;
  }
}

uint32_t SEGUI_base::readValueCell(int32_t index) {
  // Without a host nothing is written, and the cell's earlier content is returned.
  callHost(HOST_GUI_GET_VALUE, index, 0, &m_value_cell);
  return m_value_cell;
}

void SEGUI_base::addGuiPin(int32_t datatype, int32_t direction, const char* name) {
  callHost(HOST_GUI_ADD_PIN, datatype, direction, const_cast<char*>(name));
}

intptr_t SEGUI_base::callHost(int32_t opcode, int32_t index, int32_t value, void* ptr, float f) {
  if (!m_host) return 0;
  return m_host(&m_record, opcode, index, value, ptr, f);
}
