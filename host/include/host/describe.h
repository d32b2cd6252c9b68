// What a plug-in file says of itself without being opened: the module's
// properties and its pins, read through one instance made for the purpose.
#pragma once

#include <string>
#include <vector>

#include "host/pin_info.h"
#include "host/plugin_file.h"

namespace host {

struct PluginDescription {
  std::string path;
  Interface interface = Interface::First;
  std::string name;
  std::string id;
  std::string about;
  int32_t flags = 0;
  int32_t sdk_version = 0;
  bool has_gui = false;
  std::vector<PinInfo> pins;  // every record, in property order
};

PluginDescription describe(const PluginFile& file);
// The second interface's part, in its own source file.
PluginDescription describeSecondInterface(const PluginFile& file);

}  // namespace host
