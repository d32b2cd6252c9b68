// Takes and gives back a lock in every process call: the system's own lock,
// as a module that guards its state against another thread would.
#include "faulty_module.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace faulty {
namespace {

#if defined(_WIN32)
struct Lock {
  CRITICAL_SECTION section;
  Lock() { InitializeCriticalSection(&section); }
  ~Lock() { DeleteCriticalSection(&section); }
  void take() { EnterCriticalSection(&section); }
  void give() { LeaveCriticalSection(&section); }
};
#else
struct Lock {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  void take() { pthread_mutex_lock(&mutex); }
  void give() { pthread_mutex_unlock(&mutex); }
};
#endif

Lock g_lock;

}  // namespace

void Faulty::announce() { m_out_pin->transmitStatus(SampleClock(), PS_STREAMING); }

void Faulty::process(int32_t start, int32_t count) {
  g_lock.take();
  for (int32_t k = 0; k < count; ++k) m_out[start + k] = m_in[start + k];
  g_lock.give();
}

}  // namespace faulty

FAULTY_EXPORTS("Faulty_Locker")
