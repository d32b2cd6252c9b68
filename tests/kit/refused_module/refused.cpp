// A module whose open allocates a std::vector (plain new), or, with
// CALL_USER32, asks USER32 for the desktop window.
#include <vector>

#include "se_sdk2/plugin_entry.h"

#if defined(CALL_USER32)
// Declared by hand for the one call in open, which is what makes the built file import USER32.
extern "C" __declspec(dllimport) void* __stdcall GetDesktopWindow();
#endif

namespace {

class Dsp : public SEModule_base {
 public:
  // Constructing the half allocates no buffer and asks USER32 nothing; both wait for open.
  Dsp(HostCallback host, int32_t host_handle) : SEModule_base(host, host_handle, 0x52454655) {}
  void open() override {
    SEModule_base::open();
#if defined(CALL_USER32)
    m_desktop = GetDesktopWindow() != nullptr;
#else
    // The vector starts empty, so any block size above 0 reaches operator new through
    // std::allocator; a size of 0 would allocate nothing.
    m_buffer.resize(static_cast<size_t>(getBlockSize()));
#endif
  }

 private:
  std::vector<float> m_buffer;
  bool m_desktop = false;
};

}  // namespace

SE_EXPORT SE_ENTRY int32_t SE_CALL getModuleProperties(int32_t index, ModuleProperties* p) {
  return describeModule(index, p, {"Refused", "Refused_kit_test", "allocates with plain new"});
}

SE_EXPORT SE_ENTRY void* SE_CALL makeModule(int32_t index, int32_t type, HostCallback host,
                                            int32_t host_handle) {
  return makeHalves<Dsp>(index, type, host, host_handle);
}
