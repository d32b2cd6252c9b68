// Spends seconds in the first process call whose input holds exactly 0:
// one rare value makes one call far longer than any host waits.
#include "faulty_module.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

namespace faulty {
namespace {

bool g_spun = false;

// Milliseconds of the system's steady clock.
uint64_t nowMs() {
#if defined(_WIN32)
  return GetTickCount64();
#else
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000;
#endif
}

}  // namespace

void Faulty::announce() { m_out_pin->transmitStatus(SampleClock(), PS_STREAMING); }

void Faulty::process(int32_t start, int32_t count) {
  for (int32_t k = start; k < start + count; ++k) {
    if (m_in[k] == 0.0f && !g_spun) {
      g_spun = true;
      const uint64_t until = nowMs() + 2500;
      while (nowMs() < until) {
      }
    }
    m_out[k] = m_in[k];
  }
}

}  // namespace faulty

FAULTY_EXPORTS("Faulty_Slow_On_Zero")
