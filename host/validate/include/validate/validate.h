// plugval: drives any plug-in file of either interface through a battery of
// checks and reports each as passed, warned or failed. It knows the two
// interfaces, never a particular module.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace validate {

// The validator's version, printed by --version and carried by every report.
const char* version();
// The version of the JSON report's layout (host/validate/report.schema.json).
constexpr int kReportSchemaVersion = 1;
// The starting value of random choices when none is given: every run is the same run.
constexpr uint32_t kDefaultSeed = 1;
constexpr int kMinStrictness = 1;
constexpr int kMaxStrictness = 10;
constexpr int kDefaultStrictness = 5;

// Exit codes of plugval (also in --help and the README).
enum ExitCode : int {
  kExitPassed = 0,      // every check passed (warnings allowed)
  kExitFailed = 1,      // a check failed
  kExitUsage = 2,       // usage error: options, config file, allowances
  kExitNotLoaded = 3,   // a file could not be loaded (wins over 1)
};

enum class Status { Passed, Warned, Failed, Skipped };
const char* statusName(Status status);

// A value a finding expected or found: a number, a text, or nothing.
struct Value {
  enum class Kind { None, Number, Text };
  Kind kind = Kind::None;
  double number = 0.0;
  std::string text;

  Value() = default;
  // NaN and infinities become texts ("NaN", "+infinity"), which JSON can hold.
  static Value of(double v);
  static Value text_of(std::string t);
  bool empty() const { return kind == Kind::None; }
  std::string str() const;  // as the table prints it
};

// One finding of a check: what went wrong where, in fields of its own.
struct Finding {
  Status status = Status::Failed;  // Failed or Warned
  std::string kind;       // stable within its check, eg: "unwritten", "guard", "truth"
  std::string message;    // the sentence, context first
  std::string context;    // the render: eg "rate 48000, block 7"
  std::string stimulus;   // what the inputs did in that render, named
  std::string pin;        // the pin's label; empty when the finding is about no pin
  int32_t pin_index = -1;
  bool gui_pin = false;   // a pin of the GUI half
  int64_t sample = -1;    // sample clock from open; -1: none
  Value expected, actual;
  unsigned long repeats = 0;  // more findings of this kind in the check
  std::string allowed_by;     // the allowance that made it a warning, if any
};

struct CheckResult {
  std::string name;                  // "load", "lifecycle", ... (see checkNames())
  Status status = Status::Passed;
  std::string message;               // one line, eg: "3 allocations in process calls"
  std::vector<Finding> findings;     // failures and warnings, one a kind
  std::vector<std::string> notes;    // lines that change no status
  std::vector<std::string> details;  // the report's lines: findings, notes, reproduction
  std::string reproduce;             // the command that runs this check alone (failures)
  std::string allowed_by;            // the allowance that made a failure a warning
  double seconds = 0.0;              // wall time of the check
  int renders = 0;                   // renders the check made
  int silent_renders = 0;            // of them, renders in which every output held one value
};

// A pin as the report lists it.
struct PinListing {
  int32_t index = 0;
  std::string label;
  std::string direction;  // "in", "out"
  std::string datatype;   // "samples", "float", ...
  bool gui = false;
};

struct FileReport {
  std::string path;
  std::string module_name;  // empty when the file did not load
  std::string interface;    // "first", "second" or empty
  bool loaded = false;      // the file opened and described its module
  bool has_gui = false;     // a GUI half answered makeModule
  std::vector<PinListing> pins;  // DSP pins then GUI pins
  std::vector<CheckResult> checks;
  bool failed() const;
  size_t dspPins() const;
  size_t guiPins() const;
};

// An allowance: a finding that is the module's documented behaviour.
struct Allowance {
  enum class Kind { Failure, NonFinite };
  Kind kind = Kind::Failure;
  std::string module;
  std::string subject;  // the check (Failure) or the output pin's label (NonFinite)
  std::string reason;   // why; empty for one given on the command line
  std::string source;   // the config file, or "--allow-failure" / "--allow-nonfinite"
  std::string text() const;  // "MODULE:SUBJECT"
};

struct ValidateOptions {
  uint32_t seed = kDefaultSeed;      // every random choice derives from it
  std::string seed_source = "default";  // "default", "--seed" or "--random-seed"
  int strictness = kDefaultStrictness;  // 1 to 10: which checks run, how wide
  bool json = false;                 // machine-readable report on stdout
  std::string junit_path;            // JUnit XML report into this file
  bool only_failed = false;          // report only failed checks
  bool isolate = true;               // each check in a child process with a watchdog
  double timeout_seconds = 120.0;    // per check, when isolated
  std::vector<std::string> only_checks;  // empty: every check of the level
  std::vector<Allowance> allowances;
  std::string config_path;           // the --config file, if any
  // The files are part of those the allowances cover: an allowance for a
  // module that none of them holds is no error (--subset).
  bool subset = false;
  // An allowance that nothing in the run needed is an error (exit code 2),
  // not only a line of the report (--strict-config).
  bool strict_config = false;
  std::vector<std::string> stimulus_files;  // --stimulus-file: more files for file-path inputs
  // The scratch folder of the file's checks, made by those that need it and
  // removed by the validator's process when they have ended.
  std::string scratch_folder;
  std::string program = "plugval";   // how reproduction commands call the validator
  // The validator's executable: where there is no fork, a check's child
  // process is a new process of it.
  std::string executable = "plugval";

  // The allowance for that finding, or null.
  const Allowance* allowsFailure(const std::string& module, const std::string& check) const;
  const Allowance* allowsNonFinite(const std::string& module, const std::string& pin) const;
  bool selects(const std::string& check) const;
};

// The check names in the order they run.
const std::vector<std::string>& checkNames();
// The strictness level from which a check runs, and its one-line description.
int checkLevel(const std::string& check);
const std::string& checkDescription(const std::string& check);
// `plugval --list-checks`: what each level adds, every check described.
void printCheckList(std::ostream& out);

// Reads a --config file into allowances; std::runtime_error with the file's
// name and the fault for a file that is missing or malformed, or an allowance
// without a reason or naming an unknown check.
std::vector<Allowance> readConfig(const std::string& path);
// Parses "MODULE:SUBJECT" from the command line; std::runtime_error when the
// text has no colon or, for a failure, names an unknown check.
Allowance parseAllowance(const std::string& text, Allowance::Kind kind);
// Allowances naming a module that no loaded file holds (unless
// options.subset), or a pin the module lacks: one line each. Files that did
// not load are not held against them.
std::vector<std::string> unknownAllowances(const std::vector<FileReport>& reports,
                                           const ValidateOptions& options);

// Whether the run needed an allowance: Needed when a failure or a finding
// became a warning by it; Unneeded when what it covers ran and passed
// without it; NotRun when the check it names (for a non-finite output: the
// checks that look at output values) did not run for its module.
enum class Need { Needed, Unneeded, NotRun };
Need allowanceNeed(const Allowance& a, const std::vector<FileReport>& reports);
// "MODULE:CHECK (SOURCE): CHECK passed without it" for each unneeded one.
std::vector<std::string> unneededAllowances(const std::vector<FileReport>& reports, const ValidateOptions& options);

// Runs every selected check on one file: loadFile, then the rest.
FileReport validateFile(const std::string& path, const ValidateOptions& options);
// The load check alone (always run): what the file is and its pins.
FileReport loadFile(const std::string& path, const ValidateOptions& options);
// The checks after load, appended to the report.
void runRemainingChecks(FileReport& report, const ValidateOptions& options);

void printTable(std::ostream& out, const std::vector<FileReport>& reports,
                const ValidateOptions& options);
void printJson(std::ostream& out, const std::vector<FileReport>& reports,
               const ValidateOptions& options);
void printJunit(std::ostream& out, const std::vector<FileReport>& reports,
                const ValidateOptions& options);
int exitCodeFor(const std::vector<FileReport>& reports);
// With the options: an unneeded allowance under --strict-config gives 2
// (a file that did not load still gives 3).
int exitCodeFor(const std::vector<FileReport>& reports, const ValidateOptions& options);

// Validates the files and prints the report to stdout (and the JUnit file);
// returns the exit code. Unknown allowances print to stderr and give 2.
int runValidate(const std::vector<std::string>& files, const ValidateOptions& options);

// The options that make a child process run one check of a file alone.
inline constexpr const char* kChildOptionsOption = "--isolated-options";
inline constexpr const char* kChildCheckOption = "--isolated-check";
inline constexpr const char* kChildFileOption = "--isolated-file";
inline constexpr const char* kChildModuleOption = "--isolated-module";
inline constexpr const char* kChildChannelOption = "--isolated-channel";
// In that child: runs the check with the options its parent passed and
// writes its report lines to the channel it gave; returns the exit code.
int runChildCheck(const std::string& check, const std::string& path, const std::string& module, intptr_t channel,
                  const std::string& options_text);

}  // namespace validate
