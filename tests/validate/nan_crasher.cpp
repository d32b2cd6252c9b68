// Allocates in every process call, and crashes on a NaN input sample.
#include "faulty_module.h"

namespace faulty {

void Faulty::announce() { m_out_pin->transmitStatus(SampleClock(), PS_STREAMING); }

void Faulty::process(int32_t start, int32_t count) {
  float* scratch = new (std::nothrow) float[static_cast<size_t>(count)];
  for (int32_t k = 0; k < count; ++k) {
    const float x = m_in[start + k];
    if (x != x) __builtin_trap();
    if (scratch) scratch[k] = x;
    m_out[start + k] = scratch ? scratch[k] : x;
  }
  delete[] scratch;
}

}  // namespace faulty

FAULTY_EXPORTS("Faulty_NaN")
