// Keeps memory after close: each open takes a buffer that nothing frees,
// and the library takes a table when it loads that it never gives back.
#include <cstring>
#include <new>

#include "faulty_module.h"

namespace faulty {
namespace {

struct LoadTable {
  char* bytes = new (std::nothrow) char[1536];
  LoadTable() {
    if (bytes) std::memset(bytes, 1, 1536);
  }
};
LoadTable g_load_table;  // freed by no one when the library unloads

class Leaker : public Faulty {
 public:
  using Faulty::Faulty;
  void open() override {
    Faulty::open();
    m_scratch = new (std::nothrow) float[256];  // never deleted
    if (m_scratch) std::memset(m_scratch, 0, 256 * sizeof(float));
  }
  float* m_scratch = nullptr;
};

}  // namespace

void Faulty::announce() { m_out_pin->transmitStatus(SampleClock(), PS_STREAMING); }

void Faulty::process(int32_t start, int32_t count) {
  for (int32_t k = 0; k < count; ++k) m_out[start + k] = m_in[start + k];
}

}  // namespace faulty

FIXTURE_EXPORTS("Faulty_Leaker", faulty::Leaker)
