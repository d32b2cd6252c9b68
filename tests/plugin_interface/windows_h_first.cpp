// A plug-in source may include <windows.h> before the interface headers.
// <windows.h> defines cdecl away; the convention must hold all the same,
// even where the compiler's default is another (this unit is built with
// -mrtd, which makes stdcall the default).
#include <windows.h>

#include "plugin_interface/common.h"
#include "plugin_interface/first_interface.h"

namespace {

typedef int32_t(__attribute__((__cdecl__)) * CallerCleans)(SEM_MODULE*, int32_t, int32_t, int32_t, void*, float);

int32_t SE_CALL dispatch(SEM_MODULE*, int32_t, int32_t, int32_t, void*, float) { return 0; }

}  // namespace

// Compiles only when SE_CALL gave the function the caller-cleans convention.
CallerCleans windows_h_first_dispatcher = &dispatch;
SemDispatcher windows_h_first_typedef = windows_h_first_dispatcher;
