#include "host/describe.h"
#include "host/host_error.h"

namespace host {

PluginDescription describeSecondInterface(const PluginFile& file) {
  throw HostError(file.path() + ": the second interface is not supported by this host yet");
}

}  // namespace host
