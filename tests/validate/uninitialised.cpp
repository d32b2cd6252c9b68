// Adds to its input an offset it never initialises: its outputs depend on
// what the heap held where the instance was made.
#include <cstring>

#include "faulty_module.h"

namespace faulty {
namespace {

class Uninitialised : public Faulty {
 public:
  using Faulty::Faulty;
  uint32_t m_offset_bits;  // left as the heap had it
};

}  // namespace

void Faulty::announce() { m_out_pin->transmitStatus(SampleClock(), PS_STREAMING); }

void Faulty::process(int32_t start, int32_t count) {
  // Between 1 and 2, from the bits the heap left.
  uint32_t bits = (static_cast<Uninitialised*>(this)->m_offset_bits & 0x007FFFFFu) | 0x3F800000u;
  float offset;
  std::memcpy(&offset, &bits, 4);
  for (int32_t k = 0; k < count; ++k) m_out[start + k] = m_in[start + k] + offset;
}

}  // namespace faulty

FIXTURE_EXPORTS("Faulty_Uninitialised", faulty::Uninitialised)
