// Runs one check in a child process under a time limit, so that a module that
// crashes, aborts or hangs costs that check only.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "validate/validate.h"

namespace validate {

// The time limit of each check, from which the limit of one call into the
// module derives (set by runIsolated; a started child sets it itself).
void setCallTimeLimit(double check_seconds);
// Inside a check: the step it is at, reported should the child die there.
void noteProgress(const std::string& step);
// Inside a check: a fact for the report (eg: "module" -> "ZT_One_Tick").
void noteFact(const std::string& key, const std::string& value);

// In the validator's process: SIGINT and SIGTERM (a console's Ctrl-C or
// close on Windows) end the running check's child and let the run stop
// after it, so that the report of what finished is printed.
void stopOnInterrupt();
// The signal that interrupted the run, or 0.
int interruption();

struct Isolated {
  CheckResult result;
  std::map<std::string, std::string> facts;
  bool interrupted = false;  // the run was interrupted during the check
};

// isolate false runs the check in this process (no protection). A check
// that dies gets a failed result with a finding of kind "crash", "timeout"
// or "exit" whose context is the step it was at.
Isolated runIsolated(const std::string& name, const std::function<CheckResult()>& check,
                     bool isolate, double timeout_seconds, const std::vector<std::string>& child_arguments);

}  // namespace validate
