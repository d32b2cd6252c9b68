// Answers 1 to dispatcher opcode 20, which the interface does not define;
// built with CRASH_ON_UNKNOWN_OPCODE it reads through the pointer of
// opcode 40 instead, and crashes when it is null.
#include "described_module.h"

namespace described {
const PinRow kExtraPins[] = {{DR_IN, DT_FLOAT, "Gain", "0.5", nullptr, 0}};
const int32_t kExtraPinCount = 1;

class Answerer : public Module {
 public:
  using Module::Module;
  int32_t dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float f) override {
#ifdef CRASH_ON_UNKNOWN_OPCODE
    if (opcode == 40) return *static_cast<volatile int32_t*>(ptr) & 0;
#else
    if (opcode == 20) return 1;
#endif
    return Module::dispatch(opcode, index, value, ptr, f);
  }
};
}  // namespace described

#ifdef CRASH_ON_UNKNOWN_OPCODE
FIXTURE_EXPORTS("Faulty_Opcode_Crasher", described::Answerer)
#else
FIXTURE_EXPORTS("Faulty_Opcode", described::Answerer)
#endif
