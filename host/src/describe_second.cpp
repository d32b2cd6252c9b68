// The description of a second-interface file, read the same way as the
// first interface's (describe.cpp). It opens no patch and keeps no instance.
#include "host/callback_router.h"
#include "host/describe.h"
#include "host/host_error.h"
#include "plugin_interface/host_limits.h"
#include "plugin_interface/second_interface.h"

namespace host {

PluginDescription describeSecondInterface(const PluginFile& file) {
  PluginDescription d;
  d.path = file.path();
  d.interface = Interface::Second;
  auto* record = static_cast<SEP_MODULE*>(file.main(&hostCallback));
  if (!record) throw HostError(file.path() + ": main returned null");
  ModuleProperties properties{};
  // The answer is not checked: properties start zeroed, so a module that fills nothing in gets
  // empty texts.
  record->dispatcher(record, sep::DISP_GET_MODULE_PROPERTIES, 0, 0, &properties, 0.0f);
  d.name = properties.name ? properties.name : "";
  d.id = properties.id ? properties.id : "";
  d.about = properties.about ? properties.about : "";
  for (int32_t i = 0; i < SE_MAX_PIN_RECORDS; ++i) {
    SEPinProperties p{};
    if (!record->dispatcher(record, sep::DISP_GET_PIN_PROPERTIES, i, 0, &p, 0.0f)) break;
    d.pins.push_back(pinInfoFrom(p, i, i));
  }
  record->dispatcher(record, sep::DISP_CLOSE, 0, 0, nullptr, 0.0f);
  return d;
}

}  // namespace host
