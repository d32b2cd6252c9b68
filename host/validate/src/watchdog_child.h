// The two sides of an isolated check: the validator's process that waits
// and the child that runs the check. runChild is the system's own (fork on
// Linux, a new process on Windows).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "validate/validate.h"

namespace validate {

struct ChildOutcome {
  std::string from_child;    // the child's report lines
  std::string child_output;  // what it printed
  bool timed_out = false;
  bool interrupted = false;  // ended by the validator because the run was interrupted
  std::string crash;  // how it died, when it did
  int exit_code = -1;
};

// child_arguments: the command line that makes a new validator process run
// this check alone (unused where fork copies the process).
ChildOutcome runChild(const std::string& name, const std::function<CheckResult()>& check,
                      const std::vector<std::string>& child_arguments, double timeout_seconds);

// In a started child: the channel its parent gave it (a file descriptor on
// Linux, an inherited pipe's handle on Windows) as a file descriptor.
int openChildChannel(intptr_t given);

// In the child: runs the check and writes its report lines to channel.
void reportFromChild(int channel, const std::string& name, const std::function<CheckResult()>& check);

}  // namespace validate
