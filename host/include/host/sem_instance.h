// The driver of a first-interface instance: DSP half (SEM_MODULE) and,
// where the file has one, GUI half (SEGUI_MODULE). It splits each block at
// the events the input feed holds and delivers each through the event
// entry at its sample clock.
#pragma once

#include "host/instance.h"
#include "plugin_interface/first_interface.h"
#include "plugin_interface/first_interface_gui.h"

namespace host {

class SemInstance : public Instance {
 public:
  SemInstance(EngineContext& context, std::shared_ptr<PluginFile> file, std::string name,
              HostAnswers answers);
  ~SemInstance() override;

  std::string moduleName() const override { return m_properties_name; }
  std::string moduleId() const override { return m_properties_id; }
  int32_t sdkVersion() const { return m_sdk_version; }

  void open() override;
  void runBlock(uint32_t block_clock, int32_t count) override;
  bool isAlive() const override { return m_dsp != nullptr || m_gui != nullptr; }
  void close() override;
  void sendEventNow(int32_t type, int32_t value1, int32_t value2, intptr_t ptr) override;
  void processNow(int32_t start, int32_t count) override { callProcess(start, count); }
  bool hasGui() const override { return m_gui != nullptr; }
  void setGuiValueFloat(int32_t index, float value) override;
  void setGuiValueInt(int32_t index, int32_t value) override;

  // Raw access for tests that speak the interface themselves.
  SEM_MODULE* dsp() const { return m_dsp; }
  SEGUI_MODULE* gui() const { return m_gui; }
  int32_t dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr,
                   float f = 0.0f) override;
  int32_t guiDispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr,
                      float f = 0.0f) override;
  const void* dspRecord() const override { return m_dsp; }
  const void* guiRecord() const override { return m_gui; }
  // Calls the process entry directly (the routine the host last took).
  void callProcess(int32_t start, int32_t count);
  // Closes the DSP half now (DISP_CLOSE); the instance holds nothing after.
  void closeDsp() override;
  void closeGui() override;

  // GUI pins by the old names.
  const std::string& guiPinName(int32_t index) const { return m_table.guiAt(index).name; }
  int32_t guiPinDatatype(int32_t index) const { return m_table.guiAt(index).datatype; }

  void refreshSlot() override;

 protected:
  intptr_t answer(Half half, int32_t opcode, int32_t index, int32_t value, void* ptr,
                  float f) override;

 private:
  // What the DSP and the GUI half are answered (answer_table.h).
  struct DspAnswers;
  struct GuiAnswers;
  intptr_t onDspCallback(int32_t opcode, int32_t index, int32_t value, void* ptr, float f);
  intptr_t onGuiCallback(int32_t opcode, int32_t index, int32_t value, void* ptr, float f);
  void deliver(const PendingEvent& e);

  SEM_MODULE* m_dsp = nullptr;
  SEGUI_MODULE* m_gui = nullptr;
  HalfLink m_dsp_link;
  HalfLink m_gui_link;
  SemProcess m_process = nullptr;  // entry taken from the record when announced
  std::string m_properties_name;
  std::string m_properties_id;
  int32_t m_sdk_version = 0;
};

}  // namespace host
