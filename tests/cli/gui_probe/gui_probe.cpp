// A module that only the command-line tests load: its work is on the GUI
// side, like the float-to-bool converter's. GUI pin 0 "Float In" (float,
// in), GUI pin 1 "Bool Out" (bool, out) = Float In is not zero. The DSP
// half has no pins.
#include "se_sdk2/SEGUI_base.h"
#include "se_sdk2/SEModule_base.h"

namespace {

class Dsp : public SEModule_base {
 public:
  Dsp(HostCallback host, int32_t handle) : SEModule_base(host, handle, 0x47554950) {}
  bool getPinProperties(int32_t, SEPinProperties*) override { return false; }
};

class Gui : public SEGUI_base {
 public:
  using SEGUI_base::SEGUI_base;
  void initialise(bool loaded) override {
    if (!loaded) {
      addGuiPin(DT_FLOAT, DR_IN, "Float In");
      addGuiPin(DT_BOOL, DR_OUT, "Bool Out");
    }
    evaluate();
  }
  void onGuiPinValueChanged(GuiPin) override { evaluate(); }

 private:
  void evaluate() { guiPin(1).setValueInt(guiPin(0).getValueFloat() != 0.0f ? 1 : 0); }
};

}  // namespace

SE_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, ModuleProperties* properties) {
  if (index != 0) return 0;
  properties->name = "GUI probe";
  properties->id = "command-line GUI probe";
  properties->about = "Keeps its GUI output equal to (GUI input != 0).";
  properties->sdk_version = 2230;
  return 1;
}

SE_EXPORT void* SE_CALL makeModule(int32_t index, int32_t type, HostCallback host, int32_t handle) {
  if (index != 0) return nullptr;
  if (type == 1) return makeHalf<Dsp>(host, handle);
  if (type == 2) return makeHalf<Gui>(host, handle);
  return nullptr;
}
