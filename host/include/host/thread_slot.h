// A pointer of the host's own per thread, read at every callback a module
// makes. The 32-bit MinGW compiler implements thread_local with a run-time
// call on every access (emulated TLS), which under Wine costs more than the
// callbacks themselves; there the pointer lives in a TLS slot of its own,
// read and written in the thread's information block as TlsGetValue and
// TlsSetValue do. Elsewhere it is an ordinary thread_local.
#pragma once

#include <cstdint>

#if defined(_WIN32) && defined(__i386__)
extern "C" {
__declspec(dllimport) unsigned long __stdcall TlsAlloc(void);
__declspec(dllimport) void* __stdcall TlsGetValue(unsigned long index);
__declspec(dllimport) int __stdcall TlsSetValue(unsigned long index, void* value);
}
#endif

namespace host {

// One slot per Tag; its value starts null in every thread.
template <class T, class Tag>
class ThreadSlot {
 public:
#if defined(_WIN32) && defined(__i386__)
  static T* get() {
    const unsigned long index = slotIndex();
    if (index >= kSlotsInBlock) return static_cast<T*>(TlsGetValue(index));
    void* value;
    __asm__ volatile("movl %%fs:(%1), %0" : "=r"(value) : "r"(kSlotsOffset + 4 * index));
    return static_cast<T*>(value);
  }
  static void set(T* value) {
    const unsigned long index = slotIndex();
    if (index >= kSlotsInBlock) {
      TlsSetValue(index, const_cast<void*>(static_cast<const void*>(value)));
      return;
    }
    __asm__ volatile("movl %0, %%fs:(%1)" : : "r"(value), "r"(kSlotsOffset + 4 * index) : "memory");
  }

 private:
  // The first 64 slots are in the thread's block, from this offset; the
  // others are reached through the system's calls.
  static constexpr unsigned long kSlotsOffset = 0xE10;
  static constexpr unsigned long kSlotsInBlock = 64;
  static unsigned long slotIndex() {
    static const unsigned long index = TlsAlloc();
    return index;
  }
#else
  static T* get() { return s_value; }
  static void set(T* value) { s_value = value; }

 private:
  static inline thread_local T* s_value = nullptr;
#endif
};

}  // namespace host
