// A pin table that contradicts itself: two inputs labelled "Gain", a second
// output labelled "Out" as the first is, a choice input whose default is no
// item and a bool output with IO_FILE_PATH.
#include "described_module.h"

namespace described {
const PinRow kExtraPins[] = {
    {DR_IN, DT_FLOAT, "Gain", "0.5", nullptr, 0},
    {DR_IN, DT_FLOAT, "Gain", "1", nullptr, 0},
    {DR_OUT, DT_FSAMPLE, "Out", nullptr, nullptr, 0},
};
const int32_t kExtraPinCount = 3;
}  // namespace described

FIXTURE_EXPORTS("Faulty_Labels", described::Module)
