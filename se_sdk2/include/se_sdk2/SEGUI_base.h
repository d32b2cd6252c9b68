// Base class of every first-interface GUI half, and its GUI pins.
//
// The GUI half lives on the host's user-interface side, shares no memory
// with the DSP half and holds no pin values: every GUI pin read and write is
// one host call.
#pragma once

#include <string>

#include "plugin_interface/first_interface_gui.h"
#include "se_sdk2/framework_config.h"

class SEGUI_base;

// Names one GUI pin; holds no value of its own.
class GuiPin {
 public:
  GuiPin(SEGUI_base* owner, int32_t index) : m_owner(owner), m_index(index) {}
  int32_t getIndex() const { return m_index; }
  float getValueFloat() const;
  int32_t getValueInt() const;
  void setValueFloat(float value) const;
  void setValueInt(int32_t value) const;
  void setValueText(const char* text) const;
  // Inline, so that a file whose module reads no text carries no string code.
  std::string getValueText() const;

 private:
  SEGUI_base* m_owner;
  int32_t m_index;
};

struct IndexValuePair {
  int32_t index;
  int32_t value;
};

class SEGUI_base {
 public:
  SEGUI_base(HostCallback host, int32_t host_handle);
  virtual ~SEGUI_base() = default;

  SEGUI_base(const SEGUI_base&) = delete;
  SEGUI_base& operator=(const SEGUI_base&) = delete;

  virtual int32_t dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float f);
  // GUI_INITIALISE: flag is true when the host passed index 1. A half that
  // declares GUI pins adds them when the flag is false.
  virtual void initialise(bool loaded_from_file) { (void)loaded_from_file; }
  virtual void close() {}
  virtual void guiOperation2(int32_t index, void* ptr) { (void)index, (void)ptr; }
  virtual void guiOperation3(void* ptr, float f, IndexValuePair pair) { (void)ptr, (void)f, (void)pair; }
  virtual void guiOperation4(void* ptr, float f, IndexValuePair pair) { (void)ptr, (void)f, (void)pair; }
  virtual void guiOperation5(void* ptr, float f, IndexValuePair pair) { (void)ptr, (void)f, (void)pair; }
  virtual void guiOperation8(void* ptr) { (void)ptr; }
  virtual void guiOperation9(void* ptr) { (void)ptr; }
#if SE_SDK2_EDITION == 2080
  virtual void onDspMessage(int32_t size, void* data) { (void)size, (void)data; }
#else
  virtual bool guiQuery10() { return false; }
  virtual void guiOperation11(int32_t index) { (void)index; }
  virtual void guiOperation12(int32_t index) { (void)index; }
  virtual void onDspMessage(int32_t value, int32_t size, void* data) {
    (void)value, (void)size, (void)data;
  }
#endif
  virtual void onGuiPinValueChanged(GuiPin pin) { (void)pin; }

  // HOST_GUI_ADD_PIN; GUI pin indexes follow the order of these calls.
  void addGuiPin(int32_t datatype, int32_t direction, const char* name);
  GuiPin guiPin(int32_t index) { return GuiPin(this, index); }
  intptr_t callHost(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr,
                    float f = 0.0f);

  SEGUI_MODULE* record() { return &m_record; }

 private:
  friend class GuiPin;
  // HOST_GUI_GET_VALUE into m_value_cell; the 32 bits the cell then holds.
  uint32_t readValueCell(int32_t index);

  SE_ENTRY static int32_t SE_CALL dispatcherEntry(SEGUI_MODULE* record, int32_t opcode,
                                                  int32_t index, int32_t value, void* ptr, float f);

  HostCallback m_host;    // the host's callback; may be null
  SEGUI_MODULE m_record;  // host-facing record
  // The cell the host fills on a read. It is not cleared before a read:
  // a host that leaves it alone leaves the value last read there.
  uint32_t m_value_cell = 0;
};

inline std::string GuiPin::getValueText() const {
  const auto* text = reinterpret_cast<const char*>(m_owner->callHost(HOST_GUI_GET_TEXT, m_index));
  return text ? std::string(text) : std::string();
}

// The plain GUI half: every opcode gets the base behaviour.
class GuiModule : public SEGUI_base {
 public:
  using SEGUI_base::SEGUI_base;
  ~GuiModule() override = default;
};
