// Scales its input by "Gain" and sleeps a block after its inputs settle;
// once asleep it never computes again: a change of an input restarts
// nothing, the process routine writes nothing and asks to sleep again.
#include <cstring>

#include "described_module.h"

namespace described {
const PinRow kExtraPins[] = {{DR_IN, DT_FLOAT, "Gain", "0.5", nullptr, 0}};
const int32_t kExtraPinCount = 1;

class NeverWaker : public Module {
 public:
  using Module::Module;
  void open() override {
    Module::open();
    m_countdown = getBlockSize() + 2;
    setProcessFunction(processRoutine<&NeverWaker::scale>());
  }
  void onPinStatusChange(SEPin*) override {
    if (!m_slept) m_out_pin->transmitStatus(SampleClock(), PS_CHANGED_ONCE);
  }
  void scale(int32_t start, int32_t count) {
    if (m_slept) {
      callHost(HOST_SLEEP);
      return;
    }
    float gain;
    std::memcpy(&gain, &m_extra[0], sizeof gain);
    for (int32_t k = start; k < start + count; ++k) m_out[k] = m_in[k] * gain;
    m_countdown -= count;
    if (m_countdown <= 0) {
      m_slept = true;
      callHost(HOST_SLEEP);
    }
  }
  int32_t m_countdown = 0;  // samples left before it sleeps
  bool m_slept = false;     // asleep for good
};
}  // namespace described

FIXTURE_EXPORTS("Faulty_Never_Waker", described::NeverWaker)
