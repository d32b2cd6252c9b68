// Halves its input, announcing its output streaming while the input
// streams, but asks to sleep a block after every change of the input's
// status, whether the input streams or not.
#include "described_module.h"

namespace described {
const PinRow kExtraPins[] = {{DR_IN, DT_FLOAT, "Gain", "0.5", nullptr, 0}};
const int32_t kExtraPinCount = 1;

class Sleeper : public Module {
 public:
  using Module::Module;
  void open() override {
    Module::open();
    setProcessFunction(processRoutine<&Sleeper::halve>());
  }
  void onPinStatusChange(SEPin* pin) override {
    const bool streaming = pin->getIndex() == 0 && pin->getStatus() == PS_STREAMING;
    m_out_pin->transmitStatus(SampleClock(), streaming ? PS_STREAMING : PS_CHANGED_ONCE);
    m_countdown = getBlockSize() + 2;
  }
  void halve(int32_t start, int32_t count) {
    for (int32_t k = start; k < start + count; ++k) m_out[k] = m_in[k] * 0.5f;
    m_countdown -= count;
    if (m_countdown <= 0) callHost(HOST_SLEEP);
  }
  int32_t m_countdown = 0;  // samples left before it sleeps
};
}  // namespace described

FIXTURE_EXPORTS("Faulty_Stream_Sleeper", described::Sleeper)
