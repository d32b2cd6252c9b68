// The file's exports.
#include "se_sdk2/SEGUI_base.h"
#include "unit_delay.h"

namespace {
constexpr const char* kAbout =
    "ZT_One_Tick - single-sample (Z-1) delay\n"
    "Version 2.0 by ZT\n"
    "Delays the signal by exactly one sample; Active OFF outputs silence and lets the module "
    "sleep.\n"
    "Free for use in any patch, commercial or not; no warranty.";
}

SE_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, ModuleProperties* properties) {
  if (index != 0 || !properties) return 0;
  properties->name = "ZT_One_Tick";
  properties->id = "One_Tick_Z-1_ZT2003";
  properties->about = kAbout;
  properties->sdk_version = 2230;
  return 1;
}

SE_EXPORT void* SE_CALL makeModule(int32_t index, int32_t type, HostCallback host,
                                   int32_t host_handle) {
  if (index != 0) return nullptr;
  if (type == 1) return makeHalf<unit_delay::Module>(host, host_handle);
  if (type == 2) return makeHalf<GuiModule>(host, host_handle);
  return nullptr;
}
