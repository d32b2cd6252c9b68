// MW Ticker: a +-5 V square wave at Freq (hertz or beats per minute) and a
// single-sample 5 V impulse at the start of every Cycles-th cycle, with reset.
#pragma once

#include "sep_framework/SEPModule_base.h"

namespace clock_module {

enum Pin : int32_t {
  PIN_FREQ = 0,
  PIN_RESET = 1,
  PIN_CYCLES = 2,
  PIN_CLOCK = 3,
  PIN_IMPULSE = 4,
  PIN_MODE = 5,
};

enum Mode : int16_t { MODE_HZ = 0, MODE_BPM = 1 };

constexpr uint32_t kModuleNumber = 0x11E85057;
// Cycle count after open and reset: the next sample fires the impulse.
constexpr uint32_t kCycleRestart = static_cast<uint32_t>(-2);

// Phase steps (one cycle = 2^32) per sample per unit of Freq.
float phaseFactor(float sample_rate, int16_t mode);
// Phase step of a Freq sample: the truncated 64-bit product's low 32 bits.
uint32_t phaseStep(float freq, float factor);
// Cycles between impulses for a Cycles sample (1.0 = 10 cycles).
uint32_t cyclesPerImpulse(float cycles);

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
  void announce(int32_t status);

  float* m_freq = nullptr;        // "Freq" buffer; volts = Hz, or BPM in BPM mode
  float* m_reset = nullptr;       // "Reset" buffer; a rise above 0 restarts the cycle
  float* m_cycles = nullptr;      // "Cycles" buffer; 1.0 = 10 cycles per impulse
  float* m_clock = nullptr;       // "Clock" buffer; +0.5 first half of a cycle, -0.5 second
  float* m_impulse = nullptr;     // "Impulse" buffer; 0.5 on the first sample of every N-th cycle
  int16_t m_mode = MODE_HZ;       // "Mode": MODE_HZ or MODE_BPM
  float m_last_reset = 0.0f;      // Reset at the start of the last stretch
  uint32_t m_phase = 0;           // one cycle = 2^32
  uint32_t m_cycle_count = 0;     // cycles since the last impulse; kCycleRestart after reset
  float m_phase_factor = 0.0f;    // phase steps per sample per unit of Freq
  int32_t m_sleep_countdown = 0;  // samples still to compute before asking for sleep
};

}  // namespace clock_module
