// MW-Dice: a new random value on each rising Gate edge, scaled by Level,
// from a 32-bit linear congruential generator planted from Seed.
#pragma once

#include "sep_framework/SEPModule_base.h"

namespace random_generator {

enum Pin : int32_t {
  PIN_GATE = 0,
  PIN_LEVEL = 1,
  PIN_OUTPUT = 2,
  PIN_SEED = 3,
  PIN_PLANT = 4,
};

constexpr uint32_t kModuleNumber = 0x3BFF33F6;

// One generator step: x * 1664525 + 1013904223 (mod 2^32).
constexpr uint32_t nextState(uint32_t x) { return x * 1664525u + 1013904223u; }
// The low 23 bits of x as the mantissa of a float in [1, 2), less 1.5.
float valueOf(uint32_t x);
// Generator state for a Seed sample: the truncated tenfold's low 32 bits, or
// for 0 the next draw from the library-wide zero-seed source.
uint32_t stateFromSeed(float seed);
// Starts the zero-seed source from a millisecond count (first open).
void startZeroSeedSource(uint32_t millis);

class Module : public SEPModule_base {
 public:
  explicit Module(HostCallback host);

  bool getModuleProperties(ModuleProperties* properties) override;
  bool getPinProperties(int32_t index, SEPinProperties* properties) override;
  void open() override;
  void onPinStatusChange(SEPPin* pin) override;
  void processMain(int32_t start, int32_t count) override;

  void processPlain(int32_t start, int32_t count);
  void processSleeping(int32_t start, int32_t count);

 private:
  // What carries from one sample to the next.
  struct Running {
    float last_gate;
    float last_plant;
    uint32_t state;
    float value;
  };
  struct Stretch {
    float level;
    const float* gate;
    const float* plant;
    const float* seed;
    float* output;
  };
  // Samples [from, to) of the stretch, one at a time: the definition.
  static void runPerSample(Running& io, const Stretch& s, int32_t from, int32_t to);
  // The same result: rises found 32 samples at a time, the held value
  // stored as vectors, one sample at a time only at a rise and in the tail.
  static void runSearching(Running& r, const Stretch& s, int32_t count);

  float* m_gate = nullptr;        // "Gate" buffer; a rise above 0 draws a value
  float* m_level = nullptr;       // "Level" buffer; 1.0 = 10 V, read once per stretch
  float* m_output = nullptr;      // "Output" buffer; Level * r
  float* m_seed = nullptr;        // "Seed" buffer; tenfold truncated is the state
  float* m_plant = nullptr;       // "Plant" buffer; a rise above 0 plants Seed again
  float m_last_gate = 0.0f;       // Gate sample before the next one
  float m_last_plant = 0.0f;      // Plant sample before the next one
  float m_value = 0.0f;           // r, in [-0.5, 0.5)
  uint32_t m_state = 0;           // generator state x
  bool m_seed_pending = false;    // plant from Seed at the next processed sample
  int32_t m_sleep_countdown = 0;  // samples still to compute before asking for sleep
};

}  // namespace random_generator
