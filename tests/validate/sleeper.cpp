// Makes a system call in every process call: a sleep of the shortest kind
// the system has, as a module that waits for another thread would.
#include "faulty_module.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

namespace faulty {

void Faulty::announce() { m_out_pin->transmitStatus(SampleClock(), PS_STREAMING); }

void Faulty::process(int32_t start, int32_t count) {
#if defined(_WIN32)
  Sleep(0);
#else
  const timespec shortest{0, 1};
  nanosleep(&shortest, nullptr);
#endif
  for (int32_t k = 0; k < count; ++k) m_out[start + k] = m_in[start + k];
}

}  // namespace faulty

FAULTY_EXPORTS("Faulty_Sleeper")
