// The file-operation counts of a counting build of the player (one that
// exports fileCallCounts) loaded in this process; zeros for any other file.
#pragma once

#include "platform/file_call_counts.h"

platform::FileCallCounts fileCallsOfLoadedPlayer(const char* plugin_path);
