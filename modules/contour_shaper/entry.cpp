// The file's exports.
#include "contour_shaper.h"
#include "se_sdk2/SEGUI_base.h"

namespace {
constexpr const char* kAbout =
    "ZT_Bendshaper 2.0 - contour shaper by ZT\n"
    "Mainly for envelopes and control signals (0 to 10 V): bends the path between 0 V and "
    "10 V while keeping both end points.\n"
    "Contour types: Linear, Exp, Inv.Exp, Exp2, Root, Inv.Root, Exp.Root, S_Crv, Inv.S_Crv, "
    "S_Crv2.\n"
    "Free for use in any patch, commercial or not; no warranty.";
}

SE_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, ModuleProperties* properties) {
  if (index != 0 || !properties) return 0;
  properties->name = "ZT_Bendshaper";
  properties->id = "Bendshaper_ZT2003a_PRO";
  properties->about = kAbout;
  properties->sdk_version = 2230;
  return 1;
}

SE_EXPORT void* SE_CALL makeModule(int32_t index, int32_t type, HostCallback host,
                                   int32_t host_handle) {
  if (index != 0) return nullptr;
  if (type == 1) return makeHalf<contour_shaper::Module>(host, host_handle);
  if (type == 2) return makeHalf<GuiModule>(host, host_handle);
  return nullptr;
}
