/*
 * Finds the exported fileCallCounts by name in a player that is already loaded and returns a copy
 * of its counts, never loading the file itself.
 */
#include "counting_build.h"

#include "plugin_interface/calling_convention.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

platform::FileCallCounts fileCallsOfLoadedPlayer(const char* plugin_path) {
  using CountsFn = const platform::FileCallCounts*(SE_CALL*)();
  CountsFn counts = nullptr;
#if defined(_WIN32)
  if (HMODULE library = GetModuleHandleA(plugin_path))
    counts = reinterpret_cast<CountsFn>(
        reinterpret_cast<void*>(GetProcAddress(library, "fileCallCounts")));
#else
  if (void* library = dlopen(plugin_path, RTLD_NOW | RTLD_NOLOAD)) {
    counts = reinterpret_cast<CountsFn>(dlsym(library, "fileCallCounts"));
    // RTLD_NOLOAD still adds a reference, given back here; the host's own keeps the library mapped
    // for the call below. GetModuleHandleA adds none.
    dlclose(library);
  }
#endif
  return counts ? *counts() : platform::FileCallCounts{};
}
