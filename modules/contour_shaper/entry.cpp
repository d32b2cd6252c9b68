// The file's exports.
#include "contour_shaper.h"
#include "se_sdk2/plugin_entry.h"

namespace {
constexpr const char* kAbout =
    "ZT_Bendshaper 2.0 - contour shaper by ZT\n"
    "Mainly for envelopes and control signals (0 to 10 V): bends the path between 0 V and "
    "10 V while keeping both end points.\n"
    "Contour types: Linear, Exp, Inv.Exp, Exp2, Root, Inv.Root, Exp.Root, S_Crv, Inv.S_Crv, "
    "S_Crv2.\n"
    "Free for use in any patch, commercial or not; no warranty.";
}

SE_EXPORT SE_ENTRY int32_t SE_CALL getModuleProperties(int32_t index,
                                                       ModuleProperties* properties) {
  // The strings are literals with static storage, so pointers to them outlive the call.
  return describeModule(index, properties, {"ZT_Bendshaper", "Bendshaper_ZT2003a_PRO", kAbout});
}

SE_EXPORT SE_ENTRY void* SE_CALL makeModule(int32_t index, int32_t type, HostCallback host,
                                            int32_t host_handle) {
  // Module, the sample-processing class, is the only half named here.
  return makeHalves<contour_shaper::Module>(index, type, host, host_handle);
}
