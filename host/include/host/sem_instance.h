// A first-interface instance: DSP half (SEM_MODULE) and, where the file has
// one, GUI half (SEGUI_MODULE).
#pragma once

#include "host/instance.h"
#include "plugin_interface/first_interface.h"
#include "plugin_interface/first_interface_gui.h"

namespace host {

class SemInstance : public Instance {
 public:
  SemInstance(Patch& patch, std::shared_ptr<PluginFile> file, std::string name,
              HostAnswers answers);
  ~SemInstance() override;

  std::string moduleName() const override { return m_properties_name; }
  std::string moduleId() const override { return m_properties_id; }
  int32_t sdkVersion() const { return m_sdk_version; }

  void open() override;
  void runBlock(uint32_t block_clock, int32_t count) override;

  // Raw access for tests that speak the interface themselves.
  SEM_MODULE* dsp() const { return m_dsp; }
  SEGUI_MODULE* gui() const { return m_gui; }
  int32_t dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr,
                   float f = 0.0f);
  int32_t guiDispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr,
                      float f = 0.0f);
  // Calls the process entry directly (the routine the host last took).
  void callProcess(int32_t start, int32_t count);
  // Closes the DSP half now (DISP_CLOSE); the instance holds nothing after.
  void closeDsp();
  void closeGui();

  // --- GUI pins, held by the host ---
  int32_t guiPinCount() const { return static_cast<int32_t>(m_gui_pins.size()); }
  const std::string& guiPinName(int32_t index) const { return m_gui_pins.at(index).name; }
  int32_t guiPinDatatype(int32_t index) const { return m_gui_pins.at(index).datatype; }
  float guiValueFloat(int32_t index) const;
  int32_t guiValueInt(int32_t index) const;
  // Sets the value and tells the GUI half (GUI_PIN_VALUE_CHANGED).
  void setGuiValueFloat(int32_t index, float value);
  void setGuiValueInt(int32_t index, int32_t value);

  intptr_t onDspCallback(int32_t opcode, int32_t index, int32_t value, void* ptr, float f);
  intptr_t onGuiCallback(int32_t opcode, int32_t index, int32_t value, void* ptr, float f);

 private:
  void deliver(const PendingEvent& e);

  SEM_MODULE* m_dsp = nullptr;
  SEGUI_MODULE* m_gui = nullptr;
  SemProcess m_process = nullptr;  // entry taken from the record when announced
  std::string m_properties_name;
  std::string m_properties_id;
  int32_t m_sdk_version = 0;
};

}  // namespace host
