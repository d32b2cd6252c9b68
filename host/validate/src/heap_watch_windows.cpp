#include "heap_watch.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace validate::heap_watch {

bool available() { return true; }

int64_t bytesInUse() {
  std::vector<HANDLE> heaps(64);
  DWORD n = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
  if (n > heaps.size()) {
    heaps.resize(n + 16);
    n = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
  }
  int64_t total = 0;
  for (DWORD i = 0; i < n && i < heaps.size(); ++i) {
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heaps[i], &entry))
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += static_cast<int64_t>(entry.cbData);
    HeapUnlock(heaps[i]);
  }
  return total;
}

bool fillFreedMemory(uint8_t pattern) {
  // Blocks of the sizes module objects and their buffers have, taken all at
  // once so that they are not the same block again, filled, and freed.
  std::vector<void*> blocks;
  blocks.reserve(4096);
  for (int round = 0; round < 8; ++round)
    for (size_t size = 8; size <= 16384; size += size < 512 ? 8 : size / 4) {
      void* p = std::malloc(size);
      if (!p) continue;
      std::memset(p, pattern, size);
      blocks.push_back(p);
    }
  for (void* p : blocks) std::free(p);
  return true;
}

}  // namespace validate::heap_watch
