// What an instance sees of the patch it runs in: the sample clock, the
// transport, the folder its file names resolve against, the observer, and
// the settings it is made with. The patch owns it and alone moves it; an
// instance reads it and never reaches the patch itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/call_log.h"
#include "host/transport.h"

namespace host {

class EngineObserver;

struct EngineContext {
  uint32_t clock = 0;                  // the first sample of the next block
  Transport transport;
  std::string file_folder;             // relative file names resolve here; empty: as given
  EngineObserver* observer = nullptr;  // told of statuses and sleep; null: nobody
  float sample_rate = 44100.0f;
  int32_t block_size = 1024;
  bool log_calls = false;              // instances made from now on log their host calls
  size_t log_limit = CallLog::kDefaultLimit;
};

}  // namespace host
