// The file's only export. This file is compiled freestanding, where main is
// an ordinary name: the interface's entry is called main and takes the
// host's callback.
#include "clock.h"

SE_EXPORT SE_ENTRY SEP_MODULE* SE_CALL main(HostCallback host) {
  return makeSepModule<clock_module::Module>(host);
}
