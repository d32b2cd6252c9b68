// The file's exports.
#include "pulse_counter.h"
#include "se_sdk2/SEGUI_base.h"

namespace {
constexpr const char* kAbout =
    "ZT_Tally_Stepper 2.0 - pulse/oscillator counter with indexing output, by ZT\n"
    "Counts pulses or oscillator cycles; its output directly controls switch and choice "
    "modules.\n"
    "Features: start and end counter range (items 1 to 64); Forward, Back, Fwd+Back, "
    "Back+Fwd and Random order; reset to any item; on/off switch; random seed input.\n"
    "Free for use in any patch, commercial or not; no warranty.";
}

SE_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, ModuleProperties* properties) {
  if (index != 0 || !properties) return 0;
  properties->name = "ZT_Tally_Stepper";
  properties->id = "Tally_Step_SEL_ZT2004";
  properties->about = kAbout;
  properties->sdk_version = 2230;
  return 1;
}

SE_EXPORT void* SE_CALL makeModule(int32_t index, int32_t type, HostCallback host,
                                   int32_t host_handle) {
  if (index != 0) return nullptr;
  if (type == 1) return makeHalf<pulse_counter::Module>(host, host_handle);
  if (type == 2) return makeHalf<GuiModule>(host, host_handle);
  return nullptr;
}
