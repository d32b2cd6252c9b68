/*
 * Gives each tool's message name, .exe path and override variable.
 */
#include "relay/windows_build.h"

namespace relay {

const Tool kPlughost{"plughost", "host/cli/plughost.exe", "PLUGHOST_WIN32"};
const Tool kPlugval{"plugval", "host/validate/plugval.exe", "PLUGVAL_WIN32"};

}  // namespace relay
