// A one-sample delay whose last sample is one variable for the whole
// library: every instance reads what another wrote.
#include "faulty_module.h"

namespace faulty {
namespace {
float g_last = 0.0f;
}  // namespace

void Faulty::announce() { m_out_pin->transmitStatus(SampleClock(), PS_STREAMING); }

void Faulty::process(int32_t start, int32_t count) {
  for (int32_t k = start; k < start + count; ++k) {
    m_out[k] = g_last;
    g_last = m_in[k];
  }
}

}  // namespace faulty

FAULTY_EXPORTS("Faulty_Shared_State")
