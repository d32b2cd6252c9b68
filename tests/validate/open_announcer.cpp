// A sound module that announces "Out" streaming once, in open, and then
// copies its input on every sample whatever the input's status: statuses a
// module sends while it opens hold from the first block on.
#include "faulty_module.h"

namespace faulty {

class OpenAnnouncer : public Faulty {
 public:
  using Faulty::Faulty;

  void open() override {
    Faulty::open();
    m_out_pin->transmitStatus(SampleClock(), PS_STREAMING);
    setProcessFunction(processRoutine<&OpenAnnouncer::copy>());
  }
  void onPinStatusChange(SEPin*) override {}

  void copy(int32_t start, int32_t count) {
    for (int32_t k = start; k < start + count; ++k) m_out[k] = m_in[k];
  }
};

void Faulty::announce() {}
void Faulty::process(int32_t, int32_t) {}

}  // namespace faulty

FIXTURE_EXPORTS("Open_Announcer", faulty::OpenAnnouncer)
