// Whose code a check's child died in: the validator's own or the module's.
// Installed in the child before the check loads the file; on a crash it
// tells the parent, through the report channel, when the faulting
// instruction (or, in a shared library such as the C runtime, the nearest
// return address on the stack) lies in the validator's executable, so that
// a fault of plugval's is never reported as the module's.
#pragma once

#include <string>

namespace validate {

// The report line the child writes when the crash is the validator's.
inline constexpr const char* kValidatorFaultLine = "C validator\n";

void installFaultOrigin(int channel);

// The message of a crash in the validator's own code.
inline std::string validatorFaultMessage(const std::string& crash) {
  return "plugval " + crash + " in its own code, not in the module's: a fault of the validator, "
         "please report it with this command";
}

}  // namespace validate
