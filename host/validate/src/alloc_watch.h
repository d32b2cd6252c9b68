// Counts the allocations, frees and lock calls a module makes while the
// validator watches: only between start() and stop(), only inside the host's
// calls into the module, and never inside the module's callbacks into the
// host. On 32-bit glibc Linux malloc, free, pthread_mutex_lock and the C
// library's wrappers of system calls are defined in the validator itself; on
// Windows the watched file's imports of the C runtime's allocator, file and
// console functions and of KERNEL32's heap, lock, wait, file, sleep and
// thread functions are pointed at counting ones.
#pragma once

#include <cstdint>

namespace host {
class PluginFile;
}

namespace validate {

struct AllocCounts {
  uint64_t allocations = 0;
  uint64_t frees = 0;
  uint64_t locks = 0;
  uint64_t total() const { return allocations + frees + locks; }
  // The system's file, sleep, wait and thread functions (and, on Linux,
  // the C library's wrappers of system calls and its stdio); counted
  // apart: a file read may be a module's job.
  uint64_t system_calls = 0;
  const char* last_system_call = nullptr;  // its name
};

namespace alloc_watch {
// False where the counting is not built in (sanitizers, other platforms).
bool available();
// Makes the file's own calls countable (on Windows: rewrites its imports,
// once per loaded file); to be called before start().
void watch(const host::PluginFile& file);
void start();
AllocCounts stop();

// For the platform's counting functions: whether a call now is the
// module's, while watching, and the counts to add it to.
bool counting();
AllocCounts& counts();
inline void countSystemCall(const char* name) {
  if (!counting()) return;
  ++counts().system_calls;
  counts().last_system_call = name;
}
}  // namespace alloc_watch

}  // namespace validate
