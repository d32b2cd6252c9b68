// The counts of the counting platform layer, for the test that loads this
// build of the player.
#include "platform/file_call_counts.h"
#include "plugin_interface/calling_convention.h"

SE_EXPORT const platform::FileCallCounts* SE_CALL fileCallCounts() {
  return &platform::fileCallCounts();
}
