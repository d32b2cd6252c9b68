// ZT_One_Tick: delays a stream by exactly one sample, with an on/off switch.
#pragma once

#include "se_sdk2/SEModule_base.h"

namespace unit_delay {

enum Pin : int32_t {
  PIN_SIGNAL_IN = 0,
  PIN_OUT = 1,
  PIN_ACTIVE = 2,
};

constexpr uint32_t kMagic = 0x5D5B01E0;

class Module : public SEModule_base {
 public:
  Module(HostCallback host, int32_t host_handle);
  ~Module() override = default;

  void open() override;
  bool getPinProperties(int32_t index, SEPinProperties* properties) override;
  void onPinStatusChange(SEPin* pin) override;
  void onResync() override;

  void ProcessDelay(int32_t start, int32_t count);
  void ProcessSilence(int32_t start, int32_t count);

 private:
  void followInput(int32_t status);

  enum SettleState : int32_t { FOLLOWING = 0, COUNTING_DOWN = 1, SETTLED = 2 };

  float* m_in = nullptr;            // buffer of "Signal In"
  float* m_out = nullptr;           // buffer of "Out"
  float m_last = 0.0f;              // last input sample of the previous call
  SEPin* m_out_pin = nullptr;       // pin 1, transmits the output's status
  SEPin* m_in_pin = nullptr;        // pin 0, read when "Active" turns on
  int32_t m_block_size = 0;         // copied at open
  int32_t m_sleep_countdown = 0;    // samples still to compute before settling or sleeping
  int32_t m_settle_state = FOLLOWING;
  int16_t m_active = 0;             // "Active": 0 OFF, 1 ON
  uint32_t m_once_stamp = 0;        // stamp of the last PS_CHANGED_ONCE sent one sample late
  bool m_once_pending = false;      // that status has not been overtaken by a stream
};

}  // namespace unit_delay
