// The file's exports.
#include "pulse_counter.h"
#include "se_sdk2/plugin_entry.h"

namespace {
// Items count from 1 but the output counts from 0: item 1 leaves as 0, item 64 as 63. Switching
// Active to OFF sets the output value to -1.
constexpr const char* kAbout =
    "ZT_Tally_Stepper 2.0 - pulse/oscillator counter with indexing output, by ZT\n"
    "Counts pulses or oscillator cycles; its output directly controls switch and choice "
    "modules.\n"
    "Features: start and end counter range (items 1 to 64); Forward, Back, Fwd+Back, "
    "Back+Fwd and Random order; reset to any item; on/off switch; random seed input.\n"
    "Free for use in any patch, commercial or not; no warranty.";
}

SE_EXPORT SE_ENTRY int32_t SE_CALL getModuleProperties(int32_t index,
                                                       ModuleProperties* properties) {
  return describeModule(index, properties, {"ZT_Tally_Stepper", "Tally_Step_SEL_ZT2004", kAbout});
}

SE_EXPORT SE_ENTRY void* SE_CALL makeModule(int32_t index, int32_t type, HostCallback host,
                                            int32_t host_handle) {
  // Only the sample-processing half is named; the stepping order is chosen later, when the Mode
  // pin changes, by swapping the process routine.
  return makeHalves<pulse_counter::Module>(index, type, host, host_handle);
}
