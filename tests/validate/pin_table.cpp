// A pin table that contradicts itself: two inputs labelled "Gain", a second
// output labelled "Out" as the first is, IO_AUTO_DUPLICATE on a pin that is
// not the last, IO_UI_DUAL without IO_UI_COMMUNICATION and a file name as
// an output.
#include "described_module.h"

namespace described {
const PinRow kExtraPins[] = {
    {DR_IN, DT_FLOAT, "Gain", "0.5", nullptr, 0},
    {DR_IN, DT_FLOAT, "Gain", "1", nullptr, IO_AUTO_DUPLICATE},
    {DR_OUT, DT_FSAMPLE, "Out", nullptr, nullptr, 0},
    {DR_IN, DT_BOOL, "Dual", "0", nullptr, IO_UI_DUAL},
    {DR_OUT, DT_STRING, "File Out", nullptr, "wav", IO_FILE_PATH},
};
const int32_t kExtraPinCount = 5;
}  // namespace described

FIXTURE_EXPORTS("Faulty_Pin_Table", described::Module)
