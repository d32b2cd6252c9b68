// What a file's two exports do for a module with a DSP class and a GUI
// class: properties for index 0 only, halves made with no exception.
#pragma once

#include "se_sdk2/SEGUI_base.h"
#include "se_sdk2/SEModule_base.h"

struct ModuleIdentity {
  const char* name;   // eg: "ZT_One_Tick"
  const char* id;     // eg: "One_Tick_Z-1_ZT2003"
  const char* about;  // static multi-line text
};

// getModuleProperties: fills name, id, about and the framework's version for
// index 0 and answers 1; any other index answers 0 and writes nothing.
inline int32_t describeModule(int32_t index, ModuleProperties* properties,
                              const ModuleIdentity& identity) {
  if (index != 0 || !properties) return 0;
  properties->name = identity.name;
  properties->id = identity.id;
  properties->about = identity.about;
  properties->sdk_version = SE_SDK2_EDITION;
  return 1;
}

// makeModule: type 1 the DSP half, type 2 the GUI half; null otherwise.
template <class Dsp, class Gui = GuiModule>
void* makeHalves(int32_t index, int32_t type, HostCallback host, int32_t host_handle) {
  if (index != 0) return nullptr;
  if (type == 1) return makeHalf<Dsp>(host, host_handle);
  if (type == 2) return makeHalf<Gui>(host, host_handle);
  return nullptr;
}
