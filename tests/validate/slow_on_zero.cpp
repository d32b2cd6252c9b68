// Spends seconds in the first process call whose input holds exactly 0:
// one rare value makes one call far longer than any host waits.
#include <chrono>

#include "faulty_module.h"

namespace faulty {
namespace {
bool g_spun = false;
}

void Faulty::announce() { m_out_pin->transmitStatus(SampleClock(), PS_STREAMING); }

void Faulty::process(int32_t start, int32_t count) {
  for (int32_t k = start; k < start + count; ++k) {
    if (m_in[k] == 0.0f && !g_spun) {
      g_spun = true;
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
      while (std::chrono::steady_clock::now() < until) {
      }
    }
    m_out[k] = m_in[k];
  }
}

}  // namespace faulty

FAULTY_EXPORTS("Faulty_Slow_On_Zero")
