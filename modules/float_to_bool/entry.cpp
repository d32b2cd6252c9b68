// The file's exports.
#include <cstdio>

#include "float_to_bool.h"
#include "se_sdk2/plugin_entry.h"

namespace {
constexpr const char* kName = "QV_Truthgate";
constexpr const char* kAbout =
    "QV_Truthgate - float to boolean converter, version 1.0\n"
    "by Vonquel\n"
    "Bool Out is on whenever Float In is not zero. Works on the user-interface side.";

// Rebuilt at every query; room for "vonquel ", the name, a space and the zero.
char g_id[64];
}  // namespace

SE_EXPORT SE_ENTRY int32_t SE_CALL getModuleProperties(int32_t index,
                                                       ModuleProperties* properties) {
  if (index != 0 || !properties) return 0;
  std::snprintf(g_id, sizeof g_id, "vonquel %s ", kName);
  properties->name = kName;
  properties->id = g_id;
  properties->about = kAbout;
  properties->flags = 0x100;  // the GUI half does work of its own
  properties->sdk_version = 2080;
  return 1;
}

SE_EXPORT SE_ENTRY void* SE_CALL makeModule(int32_t index, int32_t type, HostCallback host,
                                            int32_t host_handle) {
  return makeHalves<float_to_bool::ConverterDsp, float_to_bool::ConverterGui>(index, type, host,
                                                                              host_handle);
}
