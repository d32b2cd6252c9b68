// Writes one sample more than it is asked for: past the block, into the
// guard zone when the block is full.
#include "faulty_module.h"

namespace faulty {

void Faulty::announce() { m_out_pin->transmitStatus(SampleClock(), PS_STREAMING); }

void Faulty::process(int32_t start, int32_t count) {
  for (int32_t k = start; k <= start + count; ++k) m_out[k] = 0.5f * m_in[start];
}

}  // namespace faulty

FAULTY_EXPORTS("Faulty_Guard")
