// The file's exports.
#include "gain.h"
#include "se_sdk2/plugin_entry.h"

namespace {
constexpr const char* kAbout =
    "TPL_Gain - a gain with a GUI half\n"
    "Out = Signal In x Gain; 10 V of Gain is unity.";
}

SE_EXPORT SE_ENTRY int32_t SE_CALL getModuleProperties(int32_t index,
                                                       ModuleProperties* properties) {
  // A null record also answers 0, so nothing is written through it.
  return describeModule(index, properties, {"TPL_Gain", "TPL_Gain_template_2027", kAbout});
}

SE_EXPORT SE_ENTRY void* SE_CALL makeModule(int32_t index, int32_t type, HostCallback host,
                                            int32_t host_handle) {
  // The order of the template arguments matters: type 1 builds the first, type 2 the second.
  return makeHalves<gain::Dsp, gain::Gui>(index, type, host, host_handle);
}
