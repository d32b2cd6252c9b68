// Divides its input by "Divisor": infinity or NaN when the divisor is
// exactly 0, a value random settings rarely draw.
#include <cstring>

#include "described_module.h"

namespace described {
const PinRow kExtraPins[] = {{DR_IN, DT_FLOAT, "Divisor", "0.5", nullptr, 0}};
const int32_t kExtraPinCount = 1;

class Divider : public Module {
 public:
  using Module::Module;
  void open() override {
    Module::open();
    setProcessFunction(processRoutine<&Divider::divide>());
  }
  void divide(int32_t start, int32_t count) {
    float divisor;
    std::memcpy(&divisor, &m_extra[0], sizeof divisor);
    for (int32_t k = start; k < start + count; ++k) m_out[k] = m_in[k] / divisor;
  }
};
}  // namespace described

FIXTURE_EXPORTS("Faulty_Divider", described::Divider)
