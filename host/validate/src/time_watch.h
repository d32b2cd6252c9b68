// Times every call the host makes into a module (the outermost one on the
// thread: the module's callbacks into the host and the GUI half's calls
// they make count as the call's own time) while a check runs. A call
// longer than its share of the check's time limit is kept, with the step
// the check was at, and fails the check whatever the check found.
#pragma once

#include <cstdint>
#include <string>

#include "host/call_log.h"

namespace validate::time_watch {

struct SlowCall {
  double seconds = 0.0;
  std::string step;  // the check's step when the call was made
  host::Half half = host::Half::Dsp;
};

// step gives the check's current step when a call is over the limit.
void start(double limit_seconds, const std::string& (*step)());
void stop();
// Not timed meanwhile (calls on several threads at once).
void pause();
void resume();

double limit();
uint64_t calls();                // timed since start
bool tooSlow(SlowCall* slowest);  // the slowest call over the limit, if any
// Seconds spent inside the module since start: differences of it time a
// stretch of calls without the host's own work between them.
double moduleSeconds();

}  // namespace validate::time_watch
