// Whether the suite stands for a host that traps on floating-point
// exceptions (HOST_FP_TRAPS=1, thread_fp_state.h).
#include <cstdlib>

#include "thread_fp_state.h"

namespace test_fp {

bool hostTraps() {
  static const bool on = [] {
    const char* wanted = std::getenv("HOST_FP_TRAPS");
    return wanted && std::atoi(wanted) != 0;
  }();
  return on;
}

}  // namespace test_fp
