// A loaded plug-in file and the interface its exports tell.
#pragma once

#include <memory>
#include <string>

#include "plugin_interface/common.h"

namespace host {

enum class Interface { First, Second };

typedef int32_t(SE_CALL* GetModulePropertiesFn)(int32_t index, ModuleProperties* properties);
typedef void*(SE_CALL* MakeModuleFn)(int32_t index, int32_t type, HostCallback host,
                                     int32_t host_handle);
typedef void*(SE_CALL* SepMainFn)(HostCallback host);

// Whether the file is a 32-bit Windows library (by its headers, whatever
// its name), the kind of file the Windows build of the host loads.
bool isWindowsPluginFile(const std::string& path);

class PluginFile {
 public:
  // Loads the file; HostError names the file and says whether it is missing,
  // not a plug-in, or lacks the exports.
  static std::shared_ptr<PluginFile> open(const std::string& path);
  ~PluginFile();

  PluginFile(const PluginFile&) = delete;
  PluginFile& operator=(const PluginFile&) = delete;

  const std::string& path() const { return m_path; }
  // The system loader's handle (an HMODULE on Windows, dlopen's on Linux),
  // for tools that look into the loaded file.
  void* nativeHandle() const { return m_handle; }
  Interface interface() const { return m_interface; }
  GetModulePropertiesFn getModuleProperties = nullptr;  // first interface
  MakeModuleFn makeModule = nullptr;                    // first interface
  SepMainFn main = nullptr;                             // second interface

 private:
  PluginFile() = default;
  std::string m_path;
  Interface m_interface = Interface::First;
  void* m_handle = nullptr;
};

}  // namespace host
