// ZT_Tally_Stepper: counts pulses or oscillator cycles between a start and an
// end item and outputs the count as a zero-based list index, so that it
// drives switch and choice inputs directly.
#pragma once

#include "se_sdk2/SEModule_base.h"

namespace pulse_counter {

enum Pin : int32_t {
  PIN_PULSE_IN = 0,
  PIN_START = 1,
  PIN_END = 2,
  PIN_RESET_TO = 3,
  PIN_MODE = 4,
  PIN_INDEX_COUNT = 5,
  PIN_ACTIVE = 6,
  PIN_RANDOM_SEED = 7,
};

// Values of "Mode", in list order.
enum Mode : int16_t {
  MODE_FORWARD = 0,
  MODE_BACK = 1,
  MODE_FWD_BACK = 2,
  MODE_BACK_FWD = 3,
  MODE_RANDOM = 4,
};

constexpr uint32_t kMagic = 0x8B0574C0;

// Random generator: seed = seed * kMultiplier + kIncrement (mod 2^32), drawn
// as u = (seed as signed) * kScale + kOffset, 0 <= u < 1.
constexpr uint32_t kInitialSeed = 270544960;  // 0x10203040
constexpr uint32_t kMultiplier = 196314165;
constexpr uint32_t kIncrement = 907633515;
constexpr float kScale = 2.3283064e-10f;      // 2^-32
constexpr double kOffset = 0.5;
constexpr double kSeedInputFactor = 10.0;     // "Random Seed (ratio)" in volts

class Module : public SEModule_base {
 public:
  Module(HostCallback host, int32_t host_handle);
  ~Module() override = default;

  void open() override;
  bool getPinProperties(int32_t index, SEPinProperties* properties) override;
  void onPinStatusChange(SEPin* pin) override;

  void ProcessForward(int32_t start, int32_t count);
  void ProcessBack(int32_t start, int32_t count);
  void ProcessBounce(int32_t start, int32_t count);
  void ProcessRandom(int32_t start, int32_t count);

 private:
  // The frame all four routines share: sleep countdown, Active, and the edge
  // test over the samples, calling Step at each edge with its sample clock.
  template <void (Module::*Step)(uint32_t clock)>
  void countEdges(int32_t start, int32_t count);
  void stepForward(uint32_t clock);
  void stepBack(uint32_t clock);
  void stepBounce(uint32_t clock);
  void stepRandom(uint32_t clock);
  void announce(uint32_t clock);
  void applyMode();
  void setPreviousBits(uint32_t bits);

  float* m_input = nullptr;        // buffer of "Pulse/Osc In"
  float* m_seed_input = nullptr;   // buffer of "Random Seed (ratio)", 0.1 = 1 V
  SEPin* m_out_pin = nullptr;      // pin 5; status changes of the count go through it
  int32_t m_block_size = 0;        // host block size + 1, copied at open
  int32_t m_sleep_countdown = 0;   // samples still to process before asking to sleep
  int32_t m_sleep_armed = 0;       // the countdown runs
  float m_prev_input = 0.0f;       // previous input sample; only its bits are read
  uint32_t m_seed = 0;             // random generator state
  float m_range = 0.0f;            // m_end_item - m_start_item
  int32_t m_input_status = PS_QUIET;  // last status of "Pulse/Osc In"
  int16_t m_count = -1;            // "Index:Count", zero-based; -1 while off
  int16_t m_first_index = 0;       // m_start_item - 1
  int16_t m_last_index = 0;        // m_end_item - 1
  int16_t m_step = 0;              // +1 or -1: direction of the back-and-forth modes
  int16_t m_active = 0;            // "Active": 0 OFF, 1 ON
  int16_t m_mode = 0;              // "Mode": a Mode value
  int16_t m_reset_item = 0;        // "Reset (to)": item 1 to 64; 0 or less does nothing
  int16_t m_start_item = 0;        // "Start": item 1 to 64
  int16_t m_end_item = 0;          // "End": item 1 to 64
};

}  // namespace pulse_counter
