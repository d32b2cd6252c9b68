#include "float_to_bool.h"

namespace float_to_bool {

ConverterDsp::ConverterDsp(HostCallback host, int32_t host_handle)
    : SEModule_base(host, host_handle, kMagic) {}

void ConverterDsp::open() {
  SEModule_base::open();
  callHost(HOST_SEND_TO_GUI, sizeof kOpenedMessage, 0, const_cast<char*>(kOpenedMessage));
  setProcessFunction(processRoutine<&ConverterDsp::ProcessIdle>());
}

void ConverterDsp::ProcessIdle(int32_t, int32_t) { callHost(HOST_SLEEP); }

void ConverterGui::initialise(bool loaded_from_file) {
  SEGUI_base::initialise(loaded_from_file);
  // A half loaded from a file finds its pins declared already.
  if (!loaded_from_file) {
    addGuiPin(DT_FLOAT, DR_IN, "Float In");
    addGuiPin(DT_BOOL, DR_OUT, "Bool Out");
  }
  evaluate();
}

void ConverterGui::onDspMessage(int32_t size, void* data) {
  if (size < 1 || !data) return;
  if (static_cast<const char*>(data)[0] == kOpenedMessage[0]) evaluate();
}

// Any pin, "Bool Out" included: the write is the same value again.
void ConverterGui::onGuiPinValueChanged(GuiPin) { evaluate(); }

// An ordinary comparison: +0.0 and -0.0 give false; NaN, tiny and negative
// values give true. Written every time, changed or not.
void ConverterGui::evaluate() {
  const float in = guiPin(GUI_PIN_FLOAT_IN).getValueFloat();
  guiPin(GUI_PIN_BOOL_OUT).setValueInt(in != 0.0f ? 1 : 0);
}

}  // namespace float_to_bool
