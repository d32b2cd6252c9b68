// Announces "Out" streaming but writes only every other sample.
#include "faulty_module.h"

namespace faulty {

void Faulty::announce() { m_out_pin->transmitStatus(SampleClock(), PS_STREAMING); }

void Faulty::process(int32_t start, int32_t count) {
  for (int32_t k = start; k < start + count; ++k)
    if ((m_clock + static_cast<uint32_t>(k - start)) % 2 == 0) m_out[k] = m_in[k];
  m_clock += static_cast<uint32_t>(count);
}

}  // namespace faulty

FAULTY_EXPORTS("Faulty_Unwritten")
