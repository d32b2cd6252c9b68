// 9. Real-time safety: allocations, frees and lock calls the module makes in
// its process routines and in event delivery, counted by the validator's
// own malloc, free and pthread_mutex_lock. Only the module's work counts:
// what runs inside the host's calls into the module, and nothing inside the
// module's callbacks into the host.
#include <sstream>

#include "watched_calls.h"

namespace validate {

CheckResult checkRealtime(const CheckContext& context) {
  static const WatchedSubject subject{
      "realtime", [](const AllocCounts& c) { return c.total(); },
      [](const AllocCounts& c, const std::string& where) {
        std::ostringstream s;
        s << c.allocations << " allocation(s), " << c.frees << " free(s), " << c.locks << " lock call(s) in "
          << where;
        return s.str();
      },
      "no allocation, free or lock"};
  return measureModuleCalls(context, subject);
}

}  // namespace validate
