// Test builds of the platform layer (PLATFORM_COUNT_FILE_CALLS defined)
// count every call of the file operations, so that a test can tell how
// often a plug-in reads and seeks.
#pragma once

#include <cstdint>

namespace platform {

struct FileCallCounts {
  uint32_t opens = 0;
  uint32_t reads = 0;
  uint32_t seeks = 0;
  uint32_t closes = 0;
};

#if defined(PLATFORM_COUNT_FILE_CALLS)
FileCallCounts& fileCallCounts();
inline void countFileCall(uint32_t FileCallCounts::*which) { ++(fileCallCounts().*which); }
#else
inline void countFileCall(uint32_t FileCallCounts::*) {}
#endif

}  // namespace platform
