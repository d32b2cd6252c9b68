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
  // Writes the stretch; true when both outputs hold still from the sleep
  // count-down's start on.
  bool render(int32_t start, int32_t count);
  // The status a stretch's outputs call for, announced where it changes.
  void followMovingOutputs();
  void followStillOutputs(uint32_t cycles);
  void announce(int32_t status);
  void announceAt(int32_t status, uint32_t stamp);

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
  // What the host was last told of both outputs: the status, its stamp,
  // and for a still pair the levels it holds (NaN: not known).
  int32_t m_announced = PS_QUIET;
  uint32_t m_announced_at = 0;
  float m_held_clock = 0.0f;
  float m_held_impulse = 0.0f;
  bool m_announce_due = false;    // an input changed: tell the host at the next stretch
};

}  // namespace clock_module
