// Sets flush-to-zero and denormals-are-zero in MXCSR and rounding toward
// zero in the x87 control word in every process call, and never puts the
// host's state back.
#include "faulty_module.h"

namespace faulty {

void Faulty::announce() { m_out_pin->transmitStatus(SampleClock(), PS_STREAMING); }

void Faulty::process(int32_t start, int32_t count) {
  uint32_t csr;
  uint16_t cw;
  __asm__ volatile("stmxcsr %0" : "=m"(csr));
  csr |= 0x8040u;
  __asm__ volatile("ldmxcsr %0" : : "m"(csr));
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  cw = static_cast<uint16_t>(cw | 0x0C00u);
  __asm__ volatile("fldcw %0" : : "m"(cw));
  for (int32_t k = 0; k < count; ++k) m_out[start + k] = m_in[start + k];
}

}  // namespace faulty

FAULTY_EXPORTS("Faulty_FP_State")
