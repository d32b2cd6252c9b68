// A library-wide table built by the first open and freed after the last
// close, counted without a lock: instances opened on two threads at once
// may find it counted but not yet built, or freed under them. The build
// takes a while, as a large table's does, so that the other threads' opens
// fall inside it even on a machine of one core.
#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

#include <cmath>
#include <new>

#include "faulty_module.h"

namespace faulty {
namespace {

constexpr int32_t kTableSize = 1 << 15;
float* g_table = nullptr;
int g_users = 0;

void takeAWhile() {
#ifdef _WIN32
  Sleep(20);
#else
  const timespec twenty_ms{0, 20 * 1000 * 1000};
  nanosleep(&twenty_ms, nullptr);
#endif
}

class Racer : public Faulty {
 public:
  using Faulty::Faulty;
  void open() override {
    Faulty::open();
    m_opened = true;
    if (g_users++ == 0) {
      takeAWhile();
      float* table = new (std::nothrow) float[kTableSize];
      for (int32_t i = 0; i < kTableSize && table; ++i) table[i] = static_cast<float>(std::exp(std::sin(i * 1e-3)) * 0.5);
      g_table = table;
    }
  }
  void close() override {
    if (m_opened && --g_users == 0) {
      delete[] g_table;
      g_table = nullptr;
    }
  }
  bool m_opened = false;
};

}  // namespace

void Faulty::announce() { m_out_pin->transmitStatus(SampleClock(), PS_STREAMING); }

void Faulty::process(int32_t start, int32_t count) {
  for (int32_t k = start; k < start + count; ++k) m_out[k] = m_in[k] * g_table[(m_clock++) % kTableSize];
}

}  // namespace faulty

FIXTURE_EXPORTS("Faulty_Racer", faulty::Racer)
