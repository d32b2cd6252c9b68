// Correct, but hundreds of times slower than a copy on every sample.
#include <cmath>

#include "faulty_module.h"

namespace faulty {

void Faulty::announce() { m_out_pin->transmitStatus(SampleClock(), PS_STREAMING); }

void Faulty::process(int32_t start, int32_t count) {
  for (int32_t k = start; k < start + count; ++k) {
    volatile float x = m_in[k];
    for (int i = 0; i < 400; ++i) x = x * 0.999f + 1e-7f;
    m_out[k] = m_in[k];
  }
}

}  // namespace faulty

FAULTY_EXPORTS("Faulty_Slow_Everywhere")
