// QV_Truthgate: keeps the GUI pin "Bool Out" equal to ("Float In" != 0).
// The work is the GUI half's; the DSP half only tells it once that it is
// open, then sleeps.
#pragma once

#include "se_sdk2/SEGUI_base.h"
#include "se_sdk2/SEModule_base.h"

namespace float_to_bool {

// GUI pins, in the order the GUI half declares them.
enum GuiPinIndex : int32_t {
  GUI_PIN_FLOAT_IN = 0,
  GUI_PIN_BOOL_OUT = 1,
};

constexpr uint32_t kMagic = 0x7401FE83;

// The message the DSP half sends when it opens: "O" and its terminating zero.
constexpr char kOpenedMessage[] = "O";

class ConverterDsp : public SEModule_base {
 public:
  ConverterDsp(HostCallback host, int32_t host_handle);
  ~ConverterDsp() override = default;

  void open() override;

  void ProcessIdle(int32_t start, int32_t count);
};

class ConverterGui : public SEGUI_base {
 public:
  using SEGUI_base::SEGUI_base;
  ~ConverterGui() override = default;

  void initialise(bool loaded_from_file) override;
  void onDspMessage(int32_t size, void* data) override;
  void onGuiPinValueChanged(GuiPin pin) override;

 private:
  void evaluate();
};

}  // namespace float_to_bool
