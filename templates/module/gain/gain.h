// TPL_Gain: Out = Signal In x Gain (10 V of Gain is unity), with a GUI half
// that shows the gain last set, in volts.
#pragma once

#include "se_sdk2/SEGUI_base.h"
#include "se_sdk2/SEModule_base.h"

namespace gain {

enum Pin : int32_t {
  PIN_SIGNAL_IN = 0,
  PIN_GAIN = 1,
  PIN_OUT = 2,
};

// GUI pins, in the order the GUI half declares them.
enum GuiPinIndex : int32_t {
  GUI_PIN_GAIN_SHOWN = 0,
};

// The record's first word: a constant of this module's own.
constexpr uint32_t kMagic = 0x4E474C54;  // "TLGN"

class Dsp : public SEModule_base {
 public:
  Dsp(HostCallback host, int32_t host_handle);

  bool getPinProperties(int32_t index, SEPinProperties* properties) override;
  void open() override;
  void onPinStatusChange(SEPin* pin) override;

  void processStreaming(int32_t start, int32_t count);
  void processSettling(int32_t start, int32_t count);

 private:
  void multiply(int32_t start, int32_t count);

  float* m_in = nullptr;          // "Signal In" buffer
  float* m_gain = nullptr;        // "Gain" buffer; 1.0 = 10 V = unity
  float* m_out = nullptr;         // "Out" buffer
  int32_t m_sleep_countdown = 0;  // samples to write before asking for sleep
};

class Gui : public SEGUI_base {
 public:
  using SEGUI_base::SEGUI_base;

  void initialise(bool loaded_from_file) override;
  void onDspMessage(int32_t value, int32_t size, void* data) override;
};

}  // namespace gain
