// The file's exports.
#include "se_sdk2/plugin_entry.h"
#include "unit_delay.h"

namespace {
constexpr const char* kAbout =
    "ZT_One_Tick - single-sample (Z-1) delay\n"
    "Version 2.0 by ZT\n"
    "Delays the signal by exactly one sample; Active OFF outputs silence and lets the module "
    "sleep.\n"
    "Free for use in any patch, commercial or not; no warranty.";
}

// Passes the index on unchecked; describeModule gets the name, the identifier and the about text
// as one braced group, in that order.
SE_EXPORT SE_ENTRY int32_t SE_CALL getModuleProperties(int32_t index,
                                                       ModuleProperties* properties) {
  return describeModule(index, properties, {"ZT_One_Tick", "One_Tick_Z-1_ZT2003", kAbout});
}

// The module class is fixed here as a template argument, while index and type go through
// unexamined to makeHalves.
SE_EXPORT SE_ENTRY void* SE_CALL makeModule(int32_t index, int32_t type, HostCallback host,
                                            int32_t host_handle) {
  return makeHalves<unit_delay::Module>(index, type, host, host_handle);
}
