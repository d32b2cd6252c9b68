// Describes an input of datatype 7, which neither interface defines.
#include "described_module.h"

namespace described {
const PinRow kExtraPins[] = {{DR_IN, 7, "Odd", "0", nullptr, 0}};
const int32_t kExtraPinCount = 1;
}  // namespace described

FIXTURE_EXPORTS("Faulty_Datatype", described::Module)
