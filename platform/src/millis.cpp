#include "platform/millis.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <chrono>
#endif

namespace {

// A monotonic millisecond count (CLOCK_MONOTONIC on Linux); only
// differences of it are used.
uint32_t nowMillis() {
#if defined(_WIN32)
  return static_cast<uint32_t>(GetTickCount());
#else
  const auto since_epoch = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
#endif
}

// Taken when the loader initialises the file.
const uint32_t g_load_millis = nowMillis();

}  // namespace

namespace platform {
uint32_t millisSinceLoad() { return nowMillis() - g_load_millis; }
}  // namespace platform
