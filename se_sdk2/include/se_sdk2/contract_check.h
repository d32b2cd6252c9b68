// Framework checks on the host's and the module's keeping of the contract.
//
// In a checked build a failed check writes
//   "Assertion failed: <text>, file <source>, line <line>"
// on standard error and ends the process; an unchecked build compiles the
// check away. The source and line name the place of the check in the
// framework's published sources, which is what module makers look up.
#pragma once

#include "se_sdk2/framework_config.h"

namespace se_sdk2 {
[[noreturn]] void contractFailed(const char* text, const char* source, int line);
}

#if SE_SDK2_CHECKED
#define SE_CONTRACT(condition, text, source, line) \
  do {                                             \
    if (!(condition)) ::se_sdk2::contractFailed(text, source, line); \
  } while (0)
#else
#define SE_CONTRACT(condition, text, source, line) \
  do {                                             \
  } while (0)
#endif
