#include "host/plugin_file.h"

#include <filesystem>

#include "host/host_error.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace host {
namespace {

void* symbol(void* handle, const char* name) {
#if defined(_WIN32)
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
  return dlsym(handle, name);
#endif
}

void unload(void* handle) {
#if defined(_WIN32)
  FreeLibrary(static_cast<HMODULE>(handle));
#else
  dlclose(handle);
#endif
}

}  // namespace

std::shared_ptr<PluginFile> PluginFile::open(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) throw HostError(path + ": no such file");
  if (std::filesystem::is_directory(path, ec)) throw HostError(path + ": is a folder, not a plug-in file");

  std::shared_ptr<PluginFile> file(new PluginFile());
  file->m_path = path;
#if defined(_WIN32)
  // No error dialog boxes for a file that is not a library.
  UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  file->m_handle = LoadLibraryA(path.c_str());
  SetErrorMode(old_mode);
  if (!file->m_handle)
    throw HostError(path + ": not a plug-in file (the loader refused it, error " +
                    std::to_string(GetLastError()) + ")");
#else
  file->m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!file->m_handle) {
    const char* why = dlerror();
    throw HostError(path + ": not a plug-in file (" + (why ? why : "the loader refused it") + ")");
  }
#endif
  file->getModuleProperties =
      reinterpret_cast<GetModulePropertiesFn>(symbol(file->m_handle, "getModuleProperties"));
  file->makeModule = reinterpret_cast<MakeModuleFn>(symbol(file->m_handle, "makeModule"));
  file->main = reinterpret_cast<SepMainFn>(symbol(file->m_handle, "main"));
  if (file->getModuleProperties && file->makeModule) {
    file->m_interface = Interface::First;
  } else if (file->main) {
    file->m_interface = Interface::Second;
  } else {
    throw HostError(path +
                    ": lacks the exports of a plug-in (getModuleProperties and makeModule, or main)");
  }
  return file;
}

PluginFile::~PluginFile() {
  if (m_handle) unload(m_handle);
}

}  // namespace host
