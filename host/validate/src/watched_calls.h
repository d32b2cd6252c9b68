// The module's process routines and event delivery driven under the
// allocation watch: blocks of several sizes and stimuli (every sample input
// streaming among them), then a status event for every input. What a
// check counts against the module is its subject.
#pragma once

#include <cstdint>
#include <string>

#include "alloc_watch.h"
#include "checks.h"

namespace validate {

struct WatchedSubject {
  const char* check;                            // the check's name
  uint64_t (*found)(const AllocCounts& counts);  // not zero: a finding
  std::string (*text)(const AllocCounts& counts, const std::string& where);
  const char* none;                             // what passing means, eg: "no system call"
};

// Every sample input streaming noise, every choice at its last item, every
// switch on: the stimulus that keeps most modules awake.
Scenario everyInputStreaming(const std::vector<host::PinInfo>& pins, uint64_t seed);

CheckResult measureModuleCalls(const CheckContext& context, const WatchedSubject& subject);

}  // namespace validate
