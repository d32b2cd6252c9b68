#include "platform/library_instance.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {
void* g_library_instance = nullptr;
}

namespace platform {
void* libraryInstance() { return g_library_instance; }
}  // namespace platform

#if defined(_WIN32)
// Records the instance handle and accepts every attach and detach; starts
// nothing, since the loader lock is held here. The loader promises only
// 4-byte stack alignment.
extern "C" __attribute__((force_align_arg_pointer)) BOOL WINAPI DllMain(HINSTANCE instance,
                                                                        DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_library_instance = instance;
  return TRUE;
}
#endif
