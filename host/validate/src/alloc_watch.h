// Counts the allocations, frees and lock calls a module makes while the
// validator watches: malloc, free and pthread_mutex_lock are defined in the
// validator itself (32-bit glibc Linux), and count only between start() and
// stop(), only inside the host's calls into the module, and never inside the
// module's callbacks into the host.
#pragma once

#include <cstdint>

namespace validate {

struct AllocCounts {
  uint64_t allocations = 0;
  uint64_t frees = 0;
  uint64_t locks = 0;
  uint64_t total() const { return allocations + frees + locks; }
};

namespace alloc_watch {
// False where the counting is not built in (sanitizers, other platforms).
bool available();
void start();
AllocCounts stop();
}  // namespace alloc_watch

}  // namespace validate
