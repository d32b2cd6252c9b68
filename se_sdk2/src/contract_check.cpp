#include "se_sdk2/contract_check.h"

#include <cstdio>
#include <cstdlib>

namespace se_sdk2 {

void contractFailed(const char* text, const char* source, int line) {
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", text, source, line);
  std::fflush(stderr);
  // _Exit rather than abort: the Windows runtime's abort prints a message of
  // its own, and the report must be the only output.
  std::_Exit(3);
}

}  // namespace se_sdk2
