// Milliseconds of wall-clock time since the plug-in file was loaded.
#pragma once

#include <cstdint>

namespace platform {

// Counts from the file's load (its static initialisation); wraps after
// about 49.7 days. Any thread; no allocation.
uint32_t millisSinceLoad();

}  // namespace platform
