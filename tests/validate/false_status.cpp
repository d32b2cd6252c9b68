// Announces "Out" changed once while it ramps, and stamps a status for its
// input one sample before the clock.
#include "faulty_module.h"

namespace faulty {

void Faulty::announce() {
  m_out_pin->transmitStatus(SampleClock(), PS_CHANGED_ONCE);
  callHost(HOST_PIN_STATUS, PIN_IN, PS_STREAMING,
           reinterpret_cast<void*>(static_cast<uintptr_t>(SampleClock() - 1)));
}

void Faulty::process(int32_t start, int32_t count) {
  for (int32_t k = start; k < start + count; ++k) m_out[k] = static_cast<float>(m_clock++ % 100) / 100.0f;
}

}  // namespace faulty

FAULTY_EXPORTS("Faulty_Status")
