// plugval: drives any plug-in file of either interface through a battery of
// checks and reports each as passed, warned or failed. It knows the two
// interfaces, never a particular module.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>
#include <vector>

namespace validate {

enum class Status { Passed, Warned, Failed, Skipped };
const char* statusName(Status status);

struct CheckResult {
  std::string name;                  // "load", "lifecycle", ... (see checkNames())
  Status status = Status::Passed;
  std::string message;               // one line, eg: "3 allocations in process calls"
  std::vector<std::string> details;  // where and how, one finding a line
  double seconds = 0.0;              // wall time of the check
};

struct FileReport {
  std::string path;
  std::string module_name;  // empty when the file did not load
  std::string interface;    // "first", "second" or empty
  std::vector<CheckResult> checks;
  bool failed() const;
};

struct ValidateOptions {
  uint32_t seed = 0;                 // every random choice derives from it
  bool json = false;                 // machine-readable report
  bool only_failed = false;          // report only failed checks
  bool isolate = true;               // each check in a forked child with a watchdog
  double timeout_seconds = 120.0;    // per check, when isolated
  std::set<std::string> only_checks; // empty: all
  // "MODULE:PIN" whose NaN, infinity or denormal outputs the module documents:
  // such findings become warnings.
  std::set<std::string> allow_nonfinite;
  // "MODULE:CHECK" whose findings follow the module's documented behaviour
  // (a status a module's description orders although its output moves):
  // that check's failure becomes a warning, its details kept.
  std::set<std::string> allow_failure;
};

// The check names in the order they run.
const std::vector<std::string>& checkNames();

// Runs every selected check on one file.
FileReport validateFile(const std::string& path, const ValidateOptions& options);

void printTable(std::ostream& out, const std::vector<FileReport>& reports,
                const ValidateOptions& options);
void printJson(std::ostream& out, const std::vector<FileReport>& reports,
               const ValidateOptions& options);

// Validates the files, prints the report to stdout; 0 when nothing failed.
int runValidate(const std::vector<std::string>& files, const ValidateOptions& options);

}  // namespace validate
