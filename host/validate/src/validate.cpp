/*
 * Runs a table of checks over module files and turns their results into reports and an exit code.
 * loadFile runs the table's first entry, whose facts fill the FileReport that runRemainingChecks
 * needs to choose, skip and allow checks. Each check goes through runCheck, which can hand it to a
 * child process; the child finds the same table entry again in runChildCheck. runValidate loads
 * every file before it runs the other checks on any, because allowances can be matched to modules
 * only once the files have told their names.
 */
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "checks.h"
#include "stimulus_files.h"
#include "child_options.h"
#include "report_json.h"
#include "watchdog.h"
#include "watchdog_child.h"

#ifndef PLUGVAL_VERSION
#error "PLUGVAL_VERSION comes from host/validate/CMakeLists.txt"
#endif

namespace validate {

const char* version() { return PLUGVAL_VERSION; }

// The switch has no default, so a compiler can warn when a Status is added without a name; the "?"
// is for a value outside the enum.
const char* statusName(Status status) {
  switch (status) {
    case Status::Passed: return "passed";
    case Status::Warned: return "warned";
    case Status::Failed: return "failed";
    case Status::Skipped: return "skipped";
  }
  return "?";
}

// Warned and skipped results do not count, so a failure that finish turned into a warning no
// longer fails the file.
bool FileReport::failed() const {
  for (const auto& c : checks)
    if (c.status == Status::Failed) return true;
  return false;
}

size_t FileReport::dspPins() const {
  return static_cast<size_t>(std::count_if(pins.begin(), pins.end(), [](const PinListing& p) { return !p.gui; }));
}

// Every pin is either a GUI or a DSP pin, so the two counts add up to pins.size().
size_t FileReport::guiPins() const { return pins.size() - dspPins(); }

// The same module:subject form goes into the reproduction command and the allowed_by text.
std::string Allowance::text() const { return module + ":" + subject; }

// The first match wins. The pointer leads into this object's allowances, so it holds only while
// they are not changed; null means the failure is not allowed.
const Allowance* ValidateOptions::allowsFailure(const std::string& module, const std::string& check) const {
  for (const auto& a : allowances)
    if (a.kind == Allowance::Kind::Failure && a.module == module && a.subject == check) return &a;
  return nullptr;
}

// As allowsFailure, but the subject is a pin's name instead of a check's.
const Allowance* ValidateOptions::allowsNonFinite(const std::string& module, const std::string& pin) const {
  for (const auto& a : allowances)
    if (a.kind == Allowance::Kind::NonFinite && a.module == module && a.subject == pin) return &a;
  return nullptr;
}

// A list of checks given by name replaces the level: with "time" alone in it, that level 5 check
// is selected at strictness 1 and "load" is not, though loadFile still runs it.
bool ValidateOptions::selects(const std::string& check) const {
  if (!only_checks.empty()) return std::find(only_checks.begin(), only_checks.end(), check) != only_checks.end();
  return checkLevel(check) <= strictness;
}

// The order matters: loadFile takes the first entry as the load check, and checks run and are
// listed in table order. The number is the level that adds the check; the flag after it says that
// the check renders DSP pins and is skipped for a module without them. The table is built once, so
// pointers to its entries stay valid.
const std::vector<CheckEntry>& checkTable() {
  static const std::vector<CheckEntry> table = {
      {"load", &checkLoad, 1, false,
       "loads the file twice and describes it: exports asked with bad indexes, properties and pins the same "
       "on every load and instance, every pin's datatype (an unknown one is a load failure), default and item list "
       "parse, no two pins of one direction with one label and no flags that contradict each other; lists the pins"},
      {"lifecycle", &checkLifecycle, 2, false,
       "creates, opens, runs and closes instances, the file kept loaded (warm) and loaded afresh (cold); "
       "closes instances never opened; keeps many alive at once; makes and closes GUI halves alone"},
      {"opcodes", &checkOpcodes, 2, false,
       "the interface's edges: every dispatcher opcode the interface does not define, on the DSP and the GUI "
       "half, and the pin query for pins that are not there, answered 0 without a crash, with null and "
       "non-null pointers, before and after open; the module runs on afterwards"},
      {"leaks", &checkLeaks, 2, false,
       "the heap in use after open/close cycles with the file loaded and after load/unload cycles of the "
       "library: a growth per cycle beyond the allocator's bookkeeping is memory the module keeps"},
      {"gui", &checkGui, 2, false,
       "the GUI half: GUI pin declarations valid and the same everywhere, values set on GUI inputs read back, "
       "GUI outputs in range and alike on two instances, no GUI pin read or written that was never declared, "
       "DSP-to-GUI messages within bounds, hostile messages survived"},
      {"fpstate", &checkFpState, 3, false,
       "the x87 control word and MXCSR the same after every call into the module as before it: the exports, "
       "the dispatcher, the process routine, the event entry and the GUI half's entries"},
      {"rates", &checkRates, 3, true,
       "renders at every sample rate and block size, and in calls of random sizes, compared with the "
       "64-sample render at that rate (a difference is a warning)"},
      {"hygiene", &checkHygiene, 3, true,
       "buffers: outputs announced streaming written in full, inputs left unchanged, nothing written past "
       "the block (guard zones), outputs finite and normal for finite inputs"},
      {"events", &checkEvents, 3, true,
       "sample-accurate events: changes at block edges and every 1, 10 and 100 samples give the same "
       "outputs in blocks of 64 as in blocks of 1; statuses stamped no earlier than the clock, on outputs only"},
      {"status", &checkStatusTruth, 4, true,
       "status truth: an output announced quiet or changed once holds one value from its stamp on; an "
       "output that moves has been announced streaming"},
      {"sleep", &checkSleep, 4, true,
       "sleep: while asleep the kept output buffers hold one value each; an event on any input wakes the "
       "module within 5 samples and is answered; every sample input streams after a wake, and no sleep while an "
       "output is announced streaming"},
      {"determinism", &checkDeterminism, 4, true,
       "instances in one patch fed alike give what one instance alone gives, and the render made again in "
       "the same process, the heap's unwritten memory holding another pattern, gives it too"},
      {"threads", &checkThreads, 4, true,
       "instances made, opened, run and closed on several threads at once, each in a patch of its own, give "
       "what one instance alone gives"},
      {"realtime", &checkRealtime, 5, false,
       "no allocation, free or lock call in process blocks and event delivery (counted in 32-bit glibc "
       "builds without sanitizers)"},
      {"syscalls", &checkSyscalls, 5, false,
       "no system call (files, console, sleeps, waits, threads) in process blocks and event delivery (counted "
       "in 32-bit glibc builds without sanitizers and on Windows)"},
      {"time", &checkTime, 5, true,
       "the process routine's cost per sample beside a plain copy of the same buffers, always reported, a "
       "failure above a factor that falls with the level; in every check, no call may take a hundredth of "
       "the check's time limit"},
      {"robustness", &checkRobustness, 5, true,
       "hostile inputs: NaN, infinities, huge values, denormals and -0.0 set and streamed, values outside "
       "the item lists, missing, empty and odd files beside files it can play; nothing may crash, hang or write "
       "outside its buffers"},
      {"constants", &checkConstants, 5, true,
       "every input held at each hostile constant for a whole render (0, -0, ±1, ±10, denormals, FLT_MIN, "
       "±FLT_MAX, ±infinity, NaN; every list item and just outside the list), the others at random settings: "
       "no crash or hang, and finite outputs for finite inputs"},
  };
  return table;
}

const std::vector<std::string>& checkNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const auto& e : checkTable()) n.push_back(e.name);
    return n;
  }();
  return names;
}

namespace {

// Null for an unknown name, which checkLevel turns into a level out of reach and runChildCheck
// into a usage error.
const CheckEntry* entryFor(const std::string& check) {
  for (const auto& e : checkTable())
    if (check == e.name) return &e;
  return nullptr;
}

// Quotes a word for a POSIX shell when it needs it.
std::string shellWord(const std::string& word) {
  // An empty word is not plain: it has to become '' or the shell would drop the argument. The cast
  // is needed because isalnum is undefined for negative char values.
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_./:=+-,@%", c);
  });
  if (plain) return word;
  std::string out = "'";
  // Nothing can be escaped inside single quotes, so a quote in the word closes them, adds an
  // escaped quote and opens them again: it's becomes 'it'\''s'.
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Builds a command line that runs this one check on this one file with the same seed, level and
// stimulus files. Of the allowances only this module's go in: the non-finite ones for any check,
// the failure ones only when they name this check.
std::string reproduction(const FileReport& report, const std::string& check, const ValidateOptions& options) {
  std::ostringstream s;
  s << shellWord(options.program) << " --strictness " << options.strictness << " --seed " << options.seed
    << " --check " << check;
  for (const auto& a : options.allowances) {
    if (a.module != report.module_name) continue;
    if (a.kind == Allowance::Kind::NonFinite)
      s << " --allow-nonfinite " << shellWord(a.text());
    else if (a.subject == check)
      s << " --allow-failure " << shellWord(a.text());
  }
  for (const auto& file : options.stimulus_files) s << " --stimulus-file " << shellWord(file);
  // Compared with a default-constructed ValidateOptions, so a changed default needs no change
  // here.
  if (options.timeout_seconds != ValidateOptions{}.timeout_seconds) s << " --timeout " << options.timeout_seconds;
  s << " " << shellWord(report.path);
  return s.str();
}

// The context keeps a pointer to options, which must outlive it, but copies the path and module
// name. For the load check the module name is still empty.
CheckContext contextFor(const FileReport& report, const ValidateOptions& options) {
  CheckContext context;
  context.path = report.path;
  context.seed = options.seed;
  context.options = &options;
  context.plan = planFor(options.strictness);
  context.module_name = report.module_name;
  return context;
}

// A failed result gets its reproduction command; an allowed one becomes a
// warning that names the allowance.
void finish(CheckResult& r, const FileReport& report, const ValidateOptions& options) {
  // Only a failure is touched here. An allowance is looked up by the name the module gave itself,
  // so report.module_name must be set before this is called.
  if (r.status == Status::Failed) {
    if (const Allowance* a = options.allowsFailure(report.module_name, r.name)) {
      r.status = Status::Warned;
      r.allowed_by = a->source + " " + a->text();
      r.message += a->reason.empty() ? " (allowed by " + a->source + ")" : " (allowed: " + a->reason + ")";
      // A finding that already has an allowance of its own keeps it; the other failed ones take
      // the check's.
      for (auto& f : r.findings)
        if (f.status == Status::Failed && f.allowed_by.empty()) f.allowed_by = r.allowed_by;
    } else {
      r.reproduce = reproduction(report, r.name, options);
    }
  }
  fillDetails(r);
}

// The scratch folder of one file's checks: the checks make it when they
// need one (most never do: making and removing folders can cost more than a
// check) and share it (the stimulus files are written once); this process
// removes it when the file's checks have ended, however each ended.
class ScratchFolder {
 public:
  ScratchFolder() {
    // The process id keeps concurrent runs apart and the counter keeps the folders of one run
    // apart: process 4711 gives plugval-4711-1 for its first file's load check and plugval-4711-2
    // for the next folder made.
    static int made = 0;
    std::error_code ec;
    m_path = std::filesystem::temp_directory_path(ec) /
             ("plugval-" + std::to_string(getpid()) + "-" + std::to_string(++made));
  }
  // The error_code overloads are used because a destructor must not throw; a folder that cannot be
  // removed is left behind without a message.
  ~ScratchFolder() {
    std::error_code ec;
    if (std::filesystem::exists(m_path, ec)) std::filesystem::remove_all(m_path, ec);
  }
  // A copy would remove the folder while the other object's checks still use it.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::string path() const { return m_path.string(); }

 private:
  std::filesystem::path m_path;
};

// Runs one entry with the scratch folder filled in. The options are copied so that the caller's
// stay unchanged, and the context is copied to point at that copy. Both copies are captured by
// reference, which holds because runIsolated returns only after the check has ended.
Isolated runCheck(const CheckEntry& entry, const CheckContext& context, const ValidateOptions& options,
                  const std::string& scratch) {
  ValidateOptions own = options;
  own.scratch_folder = scratch;
  CheckContext in_scratch = context;
  in_scratch.options = &own;
  // The options text must be made after scratch_folder is set, since runChildCheck takes the
  // folder from it. Each option name is followed by its value, and together they carry what
  // runChildCheck needs: options, check, file and module name.
  const std::vector<std::string> child = {own.executable,  kChildOptionsOption, childOptionsText(own),
                                          kChildCheckOption,   entry.name,          kChildFileOption,
                                          context.path,        kChildModuleOption,  context.module_name};
  return runIsolated(
      entry.name,
      [&] {
        // The stimulus files are set before the check runs; runChildCheck repeats this step for a
        // child that starts from its arguments.
        setStimulusFiles(own.scratch_folder, own.stimulus_files);
        return entry.run(in_scratch);
      },
      own.isolate, own.timeout_seconds, child);
}

}  // namespace

// An unknown check gets a level one above the highest, so selects never picks it by strictness and
// printCheckList leaves its plan lines out.
int checkLevel(const std::string& check) {
  const CheckEntry* e = entryFor(check);
  return e ? e->level : kMaxStrictness + 1;
}

// Both the map and the empty text are static, so the returned reference stays valid for an unknown
// name too.
const std::string& checkDescription(const std::string& check) {
  static const std::map<std::string, std::string> texts = [] {
    std::map<std::string, std::string> t;
    for (const auto& e : checkTable()) t[e.name] = e.description;
    return t;
  }();
  static const std::string none;
  auto it = texts.find(check);
  return it == texts.end() ? none : it->second;
}

// Under each level come the checks it adds, then the plan lines that are new or differ from the
// level before. A level 3 check whose line reads the same at levels 3 and 4 and changes at 5 has
// its line printed under 3 and 5.
void printCheckList(std::ostream& out) {
  out << "plugval " << version() << ": the checks by the strictness level that adds them.\n"
      << "--strictness N (1 to 10, default " << kDefaultStrictness
      << ") runs every check of levels 1 to N; higher levels widen the\n"
      << "matrices of the checks already running. --check NAME runs one check at the level's matrix.\n";
  std::vector<std::pair<std::string, std::string>> previous_lines;
  for (int level = kMinStrictness; level <= kMaxStrictness; ++level) {
    const Plan plan = planFor(level);
    const auto lines = describePlan(plan);
    out << "\nlevel " << level << (level == kDefaultStrictness ? " (the default)" : "") << "\n";
    bool any = false;
    for (const auto& e : checkTable()) {
      if (e.level != level) continue;
      char name[32];
      std::snprintf(name, sizeof name, "  %-12s ", e.name);
      out << name << e.description << "\n";
      any = true;
    }
    for (const auto& [check, what] : lines) {
      // A plan may describe a check that does not run yet at this level; its line waits for the
      // level that adds it.
      if (checkLevel(check) > level) continue;
      // A check's own first level prints its line without a comparison; after that a line counts
      // as changed only if the previous level had one for the same check with other text.
      bool changed = checkLevel(check) == level;
      if (!changed)
        for (const auto& [c0, w0] : previous_lines) changed = changed || (c0 == check && w0 != what);
      if (!changed) continue;
      out << "    " << check << ": " << what << "\n";
      any = true;
    }
    if (!any) out << "  (nothing new)\n";
    // Replaced at every level, even when nothing was printed, so each level is compared with its
    // direct neighbour and not with the last one that changed.
    previous_lines = lines;
  }
}

RigOptions CheckContext::rigOptions() const {
  RigOptions o;
  o.module_name = module_name;
  o.options = options;
  return o;
}

// Runs the load check and builds the report from the facts it sent, not from its verdict. Those
// facts are the only source of the module name, pins and GUI flag, so this must come before
// runRemainingChecks.
FileReport loadFile(const std::string& path, const ValidateOptions& options) {
  FileReport report;
  report.path = path;
  const CheckEntry& entry = checkTable().front();
  const CheckContext context = contextFor(report, options);
  const ScratchFolder scratch;  // the load check makes nothing
  Isolated run = runCheck(entry, context, options, scratch.path());
  if (run.facts.count("module")) report.module_name = run.facts["module"];
  if (run.facts.count("interface")) report.interface = run.facts["interface"];
  // Loaded means that the check got far enough to name the module. A load check that failed later,
  // for instance on a bad pin, still leaves the file loaded, and the other checks run on it.
  report.loaded = run.facts.count("module") > 0;
  report.has_gui = run.facts.count("gui") && run.facts["gui"] == "1";
  if (run.facts.count("pins")) {
    // A pin is added once all its fields have been read. Text that does not parse gives no pins,
    // and an entry with a missing or mistyped field ends the list, keeping the pins before it.
    try {
      for (const auto& p : nlohmann::json::parse(run.facts["pins"])) {
        PinListing l;
        l.index = p.at("index").get<int32_t>();
        l.label = p.at("label").get<std::string>();
        l.direction = p.at("direction").get<std::string>();
        l.datatype = p.at("datatype").get<std::string>();
        l.gui = p.at("gui").get<bool>();
        report.pins.push_back(l);
      }
    } catch (const std::exception&) {
    }
  }
  // Load always runs; its result shows when it was asked for or failed.
  if (options.selects("load") || run.result.status == Status::Failed) {
    finish(run.result, report, options);
    report.checks.push_back(run.result);
  }
  return report;
}

// Adds the selected checks to a report that loadFile has filled. A check that cannot run still
// gets a skipped result with the reason, so that the report shows it was asked for. All checks of
// the file share one scratch folder, which goes when this returns.
void runRemainingChecks(FileReport& report, const ValidateOptions& options) {
  const CheckContext context = contextFor(report, options);
  const ScratchFolder scratch;
  for (const auto& entry : checkTable()) {
    const std::string name = entry.name;
    if (name == "load" || !options.selects(name)) continue;
    // Checks that had not started when the interrupt came get no entry at all.
    if (interruption()) break;
    CheckResult skipped;
    skipped.name = name;
    skipped.status = Status::Skipped;
    if (!report.loaded) {
      skipped.message = "not run: the file did not load";
    } else if (entry.renders_dsp_pins && report.dspPins() == 0) {
      skipped.message = report.guiPins() ? "not run: the module has no DSP pins (its GUI pins are checked by gui)"
                                         : "not run: the module has no DSP pins";
    } else {
      Isolated run = runCheck(entry, context, options, scratch.path());
      // An interrupted check has no verdict, so it gets neither a reproduction command nor an
      // allowance. It is still recorded, as the last entry, before the loop ends.
      if (!run.interrupted) finish(run.result, report, options);
      fillDetails(run.result);
      report.checks.push_back(run.result);
      if (run.interrupted) break;
      // Passes over the code below, which would add the skipped result as well.
      continue;
    }
    fillDetails(skipped);
    report.checks.push_back(skipped);
  }
}

FileReport validateFile(const std::string& path, const ValidateOptions& options) {
  FileReport report = loadFile(path, options);
  runRemainingChecks(report, options);
  return report;
}

// A file that did not load outranks a failed check wherever it stands: a failed file followed by
// one not loaded gives kExitNotLoaded. An empty list counts as passed.
int exitCodeFor(const std::vector<FileReport>& reports) {
  int code = kExitPassed;
  for (const auto& r : reports) {
    if (!r.loaded) return kExitNotLoaded;
    if (r.failed()) code = kExitFailed;
  }
  return code;
}

// With strict_config an allowance that nothing needed turns both passed and failed into
// kExitUsage; a file that did not load keeps its own code.
int exitCodeFor(const std::vector<FileReport>& reports, const ValidateOptions& options) {
  const int code = exitCodeFor(reports);
  if (code != kExitNotLoaded && options.strict_config && !unneededAllowances(reports, options).empty())
    return kExitUsage;
  return code;
}

// The child's side of runCheck. The exit code says only that the check was run, whatever it found:
// the verdict travels over the channel, and kExitUsage means that no check has that name.
int runChildCheck(const std::string& check, const std::string& path, const std::string& module, intptr_t channel,
                  const std::string& options_text) {
  const CheckEntry* entry = entryFor(check);
  if (!entry) return kExitUsage;
  const ValidateOptions options = childOptionsFrom(options_text);
  FileReport report;
  report.path = path;
  report.module_name = module;
  const CheckContext context = contextFor(report, options);
  // Has to come before reportFromChild, which starts the call timing with the limit set here.
  setCallTimeLimit(options.timeout_seconds);
  setStimulusFiles(options.scratch_folder, options.stimulus_files);
  reportFromChild(openChildChannel(channel), entry->name, [&] { return entry->run(context); });
  return kExitPassed;
}

// Works in two passes over the files, loading all and then checking all, and prints the report
// even after an interrupt. The return value is chosen in this order: unknown allowance, JUnit file
// not written, interrupt, and last the results themselves.
int runValidate(const std::vector<std::string>& files, const ValidateOptions& options) {
  stopOnInterrupt();
  std::vector<FileReport> reports;
  for (const auto& path : files) {
    if (interruption()) break;
    reports.push_back(loadFile(path, options));
  }
  // Tested between the two passes, so a mistyped allowance ends the run after the load checks and
  // not after the long ones.
  const auto unknown = unknownAllowances(reports, options);
  if (!unknown.empty()) {
    for (const auto& line : unknown) std::cerr << "plugval: " << line << "\n";
    std::cerr << "plugval: an allowance must name a module of the files given and a check or output pin it "
                 "has; for a run over part of the files an allowance covers, add --subset\n";
    return kExitUsage;
  }
  // After an interrupt the remaining files stay in the report with what loading them gave.
  for (auto& r : reports)
    if (!interruption()) runRemainingChecks(r, options);
  if (options.json)
    printJson(std::cout, reports, options);
  else
    printTable(std::cout, reports, options);
  const auto unneeded = unneededAllowances(reports, options);
  if (options.strict_config)
    for (const auto& line : unneeded) std::cerr << "plugval: --strict-config: an allowance nothing needed: " << line << "\n";
  if (!options.junit_path.empty()) {
    std::ofstream junit(options.junit_path);
    printJunit(junit, reports, options);
    // Tested after printing, because a stream that could not be opened stays failed and so shows
    // up here as well.
    if (!junit) {
      std::cerr << "plugval: cannot write the JUnit report " << options.junit_path << "\n";
      return kExitUsage;
    }
  }
  if (const int sig = interruption()) {
    size_t finished = 0;
    // An unfinished check is known only by this text, which must stay the same as the message
    // interruptedResult sets in watchdog.cpp; otherwise it would be counted as finished.
    for (const auto& r : reports)
      for (const auto& c : r.checks) finished += c.message != "not finished: the run was interrupted";
    std::cerr << "plugval: interrupted (" << (sig == 2 ? "SIGINT" : "SIGTERM") << "): the report above holds the "
              << finished << " check(s) that finished, over " << reports.size() << " of " << files.size()
              << " file(s)\n";
    // The shell's convention for a process ended by a signal: SIGINT (2) gives 130 and SIGTERM
    // (15) gives 143.
    return 128 + sig;
  }
  return exitCodeFor(reports, options);
}

}  // namespace validate
