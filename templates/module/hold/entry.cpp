// The file's only export. add_plugin compiles this file freestanding, where
// main is an ordinary name: the interface's entry is called main and takes
// the host's callback.
#include "hold.h"

SE_EXPORT SE_ENTRY SEP_MODULE* SE_CALL main(HostCallback host) {
  return makeSepModule<hold::Module>(host);
}
