// The bytes of heap in use in the whole process, as the allocator counts
// them: glibc's counters on Linux (mallinfo2), every heap of the process
// walked on Windows. Differences of it between two moments at which the
// validator holds the same show what a module kept.
#pragma once

#include <cstdint>

namespace validate::heap_watch {

// False where the count is not the module's allocator's (sanitizers).
bool available();
int64_t bytesInUse();

}  // namespace validate::heap_watch

namespace validate::heap_watch {

// From now on, memory the allocator hands out holds bytes of this pattern
// where the module has not written (glibc's perturbation on Linux; on
// Windows, freed blocks of many sizes filled with it first), so that what
// a module reads before writing shows in its outputs. False where the
// allocator is not one it can pattern (sanitizers).
bool fillFreedMemory(uint8_t pattern);

}  // namespace validate::heap_watch
