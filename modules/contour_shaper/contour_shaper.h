// ZT_Bendshaper: bends 0 to 10 V envelopes and control signals through one
// of ten fixed curves, sample by sample.
#pragma once

#include "se_sdk2/SEModule_base.h"

namespace contour_shaper {

enum Pin : int32_t {
  PIN_SIGNAL_IN = 0,
  PIN_CONTOUR_TYPE = 1,
  PIN_OUT = 2,
};

// Values of "Contour Type", in list order.
enum Contour : int16_t {
  CONTOUR_LINEAR = 0,
  CONTOUR_EXP = 1,
  CONTOUR_INV_EXP = 2,
  CONTOUR_EXP2 = 3,
  CONTOUR_ROOT = 4,
  CONTOUR_INV_ROOT = 5,
  CONTOUR_EXP_ROOT = 6,
  CONTOUR_S_CRV = 7,
  CONTOUR_INV_S_CRV = 8,
  CONTOUR_S_CRV2 = 9,
};

constexpr uint32_t kMagic = 0xFACE3D07;

class Module : public SEModule_base {
 public:
  Module(HostCallback host, int32_t host_handle);
  ~Module() override = default;

  void open() override;
  bool getPinProperties(int32_t index, SEPinProperties* properties) override;
  void onPinStatusChange(SEPin* pin) override;

  void ProcessContour(int32_t start, int32_t count);

 private:
  float* m_input = nullptr;          // buffer of "Signal_In", 1.0 = 10 V
  float* m_output = nullptr;         // buffer of "Out"
  SEPin* m_out_pin = nullptr;        // pin 2, transmits the output's status
  int32_t m_input_streaming = 0;     // "Signal_In" is PS_STREAMING
  int32_t m_block_size = 0;          // host block size, copied at open
  int32_t m_sleep_countdown = 0;     // samples still to compute before asking to sleep
  int32_t m_sleep_armed = 0;         // the output does not stream: the countdown runs
  int16_t m_contour_type = 0;        // "Contour Type": a Contour value, host-written
};

}  // namespace contour_shaper
