// A GUI half that reads GUI pin 5 and writes GUI pin 6, neither of which it
// declared, and declares two GUI outputs named "Level Out".
#include "se_sdk2/plugin_entry.h"

namespace {

// Indices follow the order of the addGuiPin calls below, which declare 0, 1 and 2. The values 5
// and 6 lie past that range on purpose, and must stay there if a pin is added.
enum GuiPinIndex : int32_t { LEVEL_IN = 0, LEVEL_OUT = 1, NEVER_READ = 5, NEVER_WRITTEN = 6 };

class IdleDsp : public SEModule_base {
 public:
  IdleDsp(HostCallback host, int32_t host_handle) : SEModule_base(host, host_handle, 0xFA017ED3) {}
  // False for every index means the DSP half describes no pins, so the GUI half is what the checks
  // exercise.
  bool getPinProperties(int32_t, SEPinProperties*) override { return false; }
  void open() override {
    SEModule_base::open();
    setProcessFunction(processRoutine<&IdleDsp::idle>());
  }
  void idle(int32_t, int32_t) { callHost(HOST_SLEEP); }
};

class UndeclaredGui : public SEGUI_base {
 public:
  using SEGUI_base::SEGUI_base;
  void initialise(bool loaded_from_file) override {
    if (loaded_from_file) return;
    addGuiPin(DT_FLOAT, DR_IN, "Level In");
    addGuiPin(DT_FLOAT, DR_OUT, "Level Out");
    // This becomes GUI pin 2 and repeats the name of pin 1, also an output.
    addGuiPin(DT_FLOAT, DR_OUT, "Level Out");
  }
  // A change of pin 0 triggers both undeclared accesses in one call; changes of other pins are
  // ignored.
  void onGuiPinValueChanged(GuiPin pin) override {
    if (pin.getIndex() != LEVEL_IN) return;
    const float level = pin.getValueFloat() + guiPin(NEVER_READ).getValueFloat();
    guiPin(LEVEL_OUT).setValueFloat(level);
    guiPin(NEVER_WRITTEN).setValueFloat(level);
  }
};

constexpr ModuleIdentity kIdentity{"Faulty_Gui_Pins", "Faulty_Gui_Pins_validator_fixture",
                                   "A GUI half that uses GUI pins it never declared, for the validator's tests."};

}  // namespace

SE_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, ModuleProperties* properties) {
  return describeModule(index, properties, kIdentity);
}

SE_EXPORT void* SE_CALL makeModule(int32_t index, int32_t type, HostCallback host, int32_t host_handle) {
  return makeHalves<IdleDsp, UndeclaredGui>(index, type, host, host_handle);
}
