// What a tool may follow as it happens, instead of reading the call log: the
// engine tells an observer of each status a module sends and each time it
// asks to sleep. Called from within the module's callback, on its thread.
#pragma once

#include <cstdint>

namespace host {

class Instance;

class EngineObserver {
 public:
  virtual ~EngineObserver() = default;
  // Every HOST_PIN_STATUS as sent, valid pin or not; clock is the instance's
  // sample clock when it came, stamp the clock it was sent for.
  virtual void onStatusSent(const Instance& instance, int32_t pin, int32_t status, uint32_t stamp,
                            uint32_t clock) {
    (void)instance, (void)pin, (void)status, (void)stamp, (void)clock;
  }
  virtual void onSleepAsked(const Instance& instance, uint32_t clock) { (void)instance, (void)clock; }
};

}  // namespace host
