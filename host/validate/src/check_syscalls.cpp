// System calls in the process routine and in event delivery: file reads and
// writes, console output, sleeps, waits and threads, counted through the C
// library's wrappers on Linux and the watched file's imports on Windows.
// A module whose job is to read a file there needs an allowance.
#include <sstream>

#include "watched_calls.h"

namespace validate {

CheckResult checkSyscalls(const CheckContext& context) {
  static const WatchedSubject subject{
      "syscalls", [](const AllocCounts& c) { return c.system_calls; },
      [](const AllocCounts& c, const std::string& where) {
        std::ostringstream s;
        s << c.system_calls << " system call(s)";
        if (c.last_system_call) s << " (the last: " << c.last_system_call << ")";
        s << " in " << where;
        return s.str();
      },
      "no system call"};
  return measureModuleCalls(context, subject);
}

}  // namespace validate
