// A module whose work is all on the GUI side, with the faults the gui check
// must find: a GUI pin without a name, one declared with the samples
// datatype, an input the GUI half overwrites, a bool output set to 7, and a
// message of no bytes from the DSP half. Built with CRASH_ON_LONG_MESSAGE it
// crashes instead on a message of more than 1000 bytes.
#include "se_sdk2/plugin_entry.h"

namespace {

enum GuiPinIndex : int32_t { LEVEL_IN = 0, FLAG_OUT = 1, UNNAMED = 2, SAMPLES = 3 };

class FaultyDsp : public SEModule_base {
 public:
  FaultyDsp(HostCallback host, int32_t host_handle) : SEModule_base(host, host_handle, 0xFA017ED1) {}
  bool getPinProperties(int32_t, SEPinProperties*) override { return false; }
  void open() override {
    SEModule_base::open();
#ifndef CRASH_ON_LONG_MESSAGE
    callHost(HOST_SEND_TO_GUI, 0, 0, nullptr);  // a message of no bytes
#endif
    setProcessFunction(processRoutine<&FaultyDsp::idle>());
  }
  void idle(int32_t, int32_t) { callHost(HOST_SLEEP); }
};

class FaultyGui : public SEGUI_base {
 public:
  using SEGUI_base::SEGUI_base;
  void initialise(bool loaded_from_file) override {
    if (loaded_from_file) return;
    addGuiPin(DT_FLOAT, DR_IN, "Level In");
    addGuiPin(DT_BOOL, DR_OUT, "Flag Out");
#ifndef CRASH_ON_LONG_MESSAGE
    addGuiPin(DT_FLOAT, DR_OUT, "");
    addGuiPin(DT_FSAMPLE, DR_OUT, "Samples");
#endif
  }
  void onGuiPinValueChanged(GuiPin pin) override {
    if (pin.getIndex() != LEVEL_IN) return;
    const float level = pin.getValueFloat();
#ifdef CRASH_ON_LONG_MESSAGE
    guiPin(FLAG_OUT).setValueInt(level != 0.0f ? 1 : 0);
#else
    guiPin(FLAG_OUT).setValueInt(level != 0.0f ? 7 : 0);
    if (level > 2.0f) pin.setValueFloat(level * 2.0f);  // overwrites its own input
#endif
  }
  void onDspMessage(int32_t, int32_t size, void* data) override {
#ifdef CRASH_ON_LONG_MESSAGE
    if (size > 1000 && data) __builtin_trap();
#else
    (void)size, (void)data;
#endif
  }
};

#ifdef CRASH_ON_LONG_MESSAGE
constexpr ModuleIdentity kIdentity{"Faulty_Gui_Crasher", "Faulty_Gui_Crasher_validator_fixture",
                                   "A GUI half that crashes on long messages, for the validator's tests."};
#else
constexpr ModuleIdentity kIdentity{"Faulty_Gui", "Faulty_Gui_validator_fixture",
                                   "A deliberately faulty GUI half for the validator's tests."};
#endif

}  // namespace

SE_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, ModuleProperties* properties) {
  return describeModule(index, properties, kIdentity);
}

SE_EXPORT void* SE_CALL makeModule(int32_t index, int32_t type, HostCallback host, int32_t host_handle) {
  return makeHalves<FaultyDsp, FaultyGui>(index, type, host, host_handle);
}
