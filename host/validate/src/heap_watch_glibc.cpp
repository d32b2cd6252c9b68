/*
 * Reads glibc's heap counters and sets its fill pattern; without glibc, or under a sanitizer, it
 * compiles versions that report both as unavailable.
 */
#include "heap_watch.h"

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && \
    !defined(SE_SANITIZER_RUNTIME)
#include <malloc.h>

namespace validate::heap_watch {
bool available() { return true; }
// Freed bytes get the pattern, allocated ones its complement.
bool fillFreedMemory(uint8_t pattern) { return mallopt(M_PERTURB, static_cast<uint8_t>(~pattern)) == 1; }
int64_t bytesInUse() {
  const struct mallinfo2 m = mallinfo2();
  // Large blocks mapped on their own are counted in hblkhd and not in uordblks, so both are added.
  return static_cast<int64_t>(m.uordblks) + static_cast<int64_t>(m.hblkhd);
}
}  // namespace validate::heap_watch
#else
namespace validate::heap_watch {
bool available() { return false; }
bool fillFreedMemory(uint8_t) { return false; }
int64_t bytesInUse() { return 0; }
}  // namespace validate::heap_watch
#endif
