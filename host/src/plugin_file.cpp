// A plug-in file loaded: its image checked (library_image.h), the library
// opened and its entries found for either interface. It creates no module;
// the instances do.
#include "host/plugin_file.h"

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "host/host_error.h"
#include "library_image.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace host {
namespace {

// Gives null for a missing export, which is how open tells the two interfaces apart.
void* symbol(void* handle, const char* name) {
#if defined(_WIN32)
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
  return dlsym(handle, name);
#endif
}

// The first bytes of a 32-bit Windows library: "MZ", and at the offset in
// word 0x3C the "PE\0\0" header whose machine is 0x14C (i386).
enum class FileKind { Windows32, WindowsOther, Other };

// A file that can't be read or has fewer than 64 bytes is Other. Once "MZ" is found, a missing or
// cut-off PE header makes it WindowsOther.
FileKind fileKind(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char head[64] = {};
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return FileKind::Other;
  if (head[0] != 'M' || head[1] != 'Z') return FileKind::Other;
  // The offset is stored low byte first: 80 00 00 00 in hex means 0x80. The top byte is cast to
  // unsigned, so that shifting it by 24 can't overflow a signed int.
  const uint32_t pe = head[0x3C] | head[0x3D] << 8 | head[0x3E] << 16 | static_cast<uint32_t>(head[0x3F]) << 24;
  unsigned char header[6] = {};
  in.seekg(pe);
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return FileKind::WindowsOther;
  if (header[0] != 'P' || header[1] != 'E' || header[2] != 0 || header[3] != 0) return FileKind::WindowsOther;
  return (header[4] | header[5] << 8) == 0x14C ? FileKind::Windows32 : FileKind::WindowsOther;
}

// A name without a folder part means the file in the current folder: the
// loader must never look it up on the system's library path.
std::string withFolder(const std::string& path) {
  const std::filesystem::path p(path);
  // "synth.so" becomes "./synth.so", while "modules/synth.so" stays as it is.
  if (p.has_parent_path() || p.is_absolute()) return path;
  return (std::filesystem::path(".") / p).string();
}

void unload(void* handle) {
#if defined(_WIN32)
  FreeLibrary(static_cast<HMODULE>(handle));
#else
  dlclose(handle);
#endif
}

}  // namespace

bool isWindowsPluginFile(const std::string& path) { return fileKind(path) == FileKind::Windows32; }

std::shared_ptr<PluginFile> PluginFile::open(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) throw HostError(path + ": no such file");
  if (std::filesystem::is_directory(path, ec)) throw HostError(path + ": is a folder, not a plug-in file");

  std::shared_ptr<PluginFile> file(new PluginFile());
  file->m_path = path;
  const std::string load_path = withFolder(path);
  const FileBytes bytes(path);
  if (!bytes.opened()) throw HostError(path + ": cannot be read");
#if defined(_WIN32)
  const std::string damaged = peImageProblem(bytes);
  if (!damaged.empty()) throw HostError(path + ": not a plug-in file the loader can map: " + damaged);
  // No error dialog boxes for a file that is not a library.
  UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  file->m_handle = LoadLibraryA(load_path.c_str());
  SetErrorMode(old_mode);
  if (!file->m_handle)
    throw HostError(path + ": not a plug-in file (the loader refused it, error " +
                    std::to_string(GetLastError()) + ")");
#else
  switch (fileKind(path)) {
    case FileKind::Windows32:
      throw HostError(path + ": a 32-bit Windows plug-in file: this Linux build of the host loads Linux "
                      "plug-in files only (the project builds each module for Linux into dist/linux32)");
    case FileKind::WindowsOther: {
      const std::string damaged = peImageProblem(bytes);
      throw HostError(path + ": a Windows file, not a 32-bit Windows plug-in, and not a library this Linux build can load" +
                      (damaged.empty() ? "" : " (" + damaged + ")"));
    }
    case FileKind::Other:
      break;
  }
  const std::string damaged = elfImageProblem(bytes);
  if (!damaged.empty()) throw HostError(path + ": not a plug-in file the loader can map: " + damaged);
  file->m_handle = dlopen(load_path.c_str(), RTLD_NOW | RTLD_LOCAL);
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
  // The handle is null when loading failed, and then there is nothing to unload.
  if (m_handle) unload(m_handle);
}

}  // namespace host
