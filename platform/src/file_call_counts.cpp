/*
 * Keeps the single counter set that all callers in counting builds share.
 */
#include "platform/file_call_counts.h"

#if defined(PLATFORM_COUNT_FILE_CALLS)
namespace platform {

FileCallCounts& fileCallCounts() {
  static FileCallCounts counts;
  return counts;
}

}  // namespace platform
#endif
