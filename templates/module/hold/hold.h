// TPL_Hold: a sample and hold. Out holds the value Signal In had at the
// last rising edge of Gate (from 0 V or below to above 0 V).
#pragma once

#include "sep_framework/SEPModule_base.h"

namespace hold {

enum Pin : int32_t {
  PIN_SIGNAL_IN = 0,
  PIN_GATE = 1,
  PIN_OUT = 2,
};

// The record's first word: a constant of this module's own.
constexpr uint32_t kModuleNumber = 0x444C4854;  // "THLD"

class Module : public SEPModule_base {
 public:
  explicit Module(HostCallback host);

  bool getModuleProperties(ModuleProperties* properties) override;
  bool getPinProperties(int32_t index, SEPinProperties* properties) override;
  void open() override;
  void onPinStatusChange(SEPPin* pin) override;

  void processPlain(int32_t start, int32_t count);
  void processSleeping(int32_t start, int32_t count);

 private:
  float* m_in = nullptr;          // "Signal In" buffer
  float* m_gate = nullptr;        // "Gate" buffer
  float* m_out = nullptr;         // "Out" buffer
  float m_held = 0.0f;            // value taken at the last rising edge
  bool m_gate_high = false;       // Gate above 0 at the last sample
  int32_t m_sleep_countdown = 0;  // samples to write before asking for sleep
};

}  // namespace hold
