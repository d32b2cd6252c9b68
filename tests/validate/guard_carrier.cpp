// Scales its input and writes one sample more than it is asked for, carrying
// the input through: the sample past its output is the one past its input
// times the gain, so a guard pattern shared by both buffers would survive.
#include "faulty_module.h"

namespace faulty {

void Faulty::announce() { m_out_pin->transmitStatus(SampleClock(), PS_STREAMING); }

void Faulty::process(int32_t start, int32_t count) {
  for (int32_t k = start; k <= start + count; ++k) m_out[k] = m_in[k] * 0.5f;
}

}  // namespace faulty

FAULTY_EXPORTS("Faulty_Guard_Carrier")
