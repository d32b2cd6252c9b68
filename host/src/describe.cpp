// A file's description for the tools (name, id, pins of both halves), read
// from a first-interface file by creating its halves under a host that
// answers nothing. It opens no patch and keeps no instance.
#include "host/describe.h"

#include "host/callback_router.h"
#include "host/host_error.h"
#include "plugin_interface/first_interface.h"
#include "plugin_interface/first_interface_gui.h"
#include "plugin_interface/host_limits.h"

namespace host {

PluginDescription describe(const PluginFile& file) {
  if (file.interface() == Interface::Second) return describeSecondInterface(file);
  PluginDescription d;
  d.path = file.path();
  d.interface = Interface::First;
  ModuleProperties properties{};
  if (!file.getModuleProperties(0, &properties))
    throw HostError(file.path() + ": getModuleProperties(0) answered 0");
  d.name = properties.name ? properties.name : "";
  d.id = properties.id ? properties.id : "";
  d.about = properties.about ? properties.about : "";
  d.flags = properties.flags;
  d.sdk_version = properties.sdk_version;

  auto* dsp = static_cast<SEM_MODULE*>(file.makeModule(0, 1, &hostCallback, 0));
  if (!dsp) throw HostError(file.path() + ": makeModule(0, 1) returned null");
  // Pin indexes are asked in ascending order until the module answers 0; the limit ends the loop
  // for a module that keeps answering.
  for (int32_t i = 0; i < SE_MAX_PIN_RECORDS; ++i) {
    SEPinProperties p{};
    if (!dsp->dispatcher(dsp, DISP_GET_PIN_PROPERTIES, i, 0, &p, 0.0f)) break;
    d.pins.push_back(pinInfoFrom(p, i, i));
  }
  dsp->dispatcher(dsp, DISP_CLOSE, 0, 0, nullptr, 0.0f);

  if (auto* gui = static_cast<SEGUI_MODULE*>(file.makeModule(0, 2, &hostCallback, 0))) {
    d.has_gui = true;
    gui->dispatcher(gui, GUI_CLOSE, 0, 0, nullptr, 0.0f);
  }
  return d;
}

}  // namespace host
