// The validator on the one finished module and on faulty fixtures: the
// module passes, each fixture's fault fails the matching check, and the
// validator survives all of them; findings carry their fields, strictness
// levels nest, allowances come from a checked config file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "validate/validate.h"
#include "watchdog.h"

namespace {

using validate::CheckResult;
using validate::FileReport;
using validate::Status;

// Options shared by most tests here. An empty list of checks selects every check of the level in
// force, which stays at the default unless a test sets it. The seed is fixed because several tests
// look for "--seed 4242" in the reproduction command, and the long time limit keeps slow machines
// from turning a finding into a timeout.
validate::ValidateOptions optionsFor(std::vector<std::string> checks) {
  validate::ValidateOptions o;
  o.seed = 4242;
  o.only_checks = std::move(checks);
  o.timeout_seconds = 300;
  o.executable = PLUGVAL;  // where each check's child is a new validator process
  return o;
}

// The result points into the report, so the report must be a named object that outlives it. It is
// null when the check is not in the report, which is why callers assert on it before reading a
// field.
const CheckResult* find(const FileReport& report, const std::string& name) {
  for (const auto& c : report.checks)
    if (c.name == name) return &c;
  return nullptr;
}

// Used as the text of failed expectations, and also as the thing compared when two runs with one
// seed must agree. It holds names, statuses, messages and details, but neither the time a check
// took nor its findings' separate fields.
std::string dump(const FileReport& report) {
  std::string s;
  for (const auto& c : report.checks) {
    s += c.name + " " + validate::statusName(c.status) + ": " + c.message + "\n";
    for (const auto& d : c.details) s += "    " + d + "\n";
  }
  return s;
}

// Skipped counts as good here because some checks cannot run in some builds, such as those with a
// sanitizer. The size is asserted first, so a check that vanished from the report cannot pass
// unnoticed.
TEST(Validate, TheOneSampleDelayPassesEveryCheck) {
  const FileReport report = validate::validateFile(PLUGIN_UNIT_DELAY, optionsFor({}));
  EXPECT_EQ(report.module_name, "ZT_One_Tick");
  EXPECT_EQ(report.interface, "first");
  ASSERT_EQ(report.checks.size(), validate::checkNames().size()) << dump(report);
  for (const auto& c : report.checks)
    EXPECT_TRUE(c.status == Status::Passed || c.status == Status::Skipped)
        << c.name << ": " << c.message << "\n" << dump(report);
}

// How a check's report names a child killed by the module: a signal on
// Linux, an exception code on Windows.
#ifdef _WIN32
constexpr const char* kCrashed = "crashed with exception 0xC";
#else
// The text stops before the signal's number, so a row that uses it matches whichever signal ended
// the child.
constexpr const char* kCrashed = "crashed with signal";
#endif

// One row runs one check on one file and looks for one piece of text. A fixture with several
// faults, or one fault that two checks must see, takes several rows.
struct FaultCase {
  // A readable name for failure output; nothing is looked up by it.
  const char* fixture;
  const char* path;
  // The check's name as the validator spells it, used both to select the check and to find its
  // result.
  const char* check;
  const char* message_part;  // what the report must say
};

// Pin numbers in the texts count from 0 over the whole module, not over the fixture's own table.
// In the pin table fixture "Out" is pin 1 and the extra pins start at 2, so the second "Gain", at
// entry 1 of kExtraPins, is reported as pin 3, and "File Out", at entry 4, as pin 6. Adding an
// entry in the middle of that table shifts the numbers expected here.
constexpr FaultCase kFaults[] = {
    {"unwritten output", PLUGIN_FAULTY_UNWRITTEN_OUTPUT, "hygiene", "unwritten while announcing it streaming"},
    {"guard writer", PLUGIN_FAULTY_GUARD_WRITER, "hygiene", "wrote"},
    {"guard writer", PLUGIN_FAULTY_GUARD_WRITER, "robustness", "guard zone"},
    {"guard carrier", PLUGIN_FAULTY_GUARD_CARRIER, "hygiene", "wrote"},
    {"opcode answerer", PLUGIN_FAULTY_OPCODE_ANSWERER, "opcodes", "opcode 20 on the DSP dispatcher with a null pointer, before open, which the interface does not define, answered 1"},
    {"opcode crasher", PLUGIN_FAULTY_OPCODE_CRASHER, "opcodes", kCrashed},
    {"pin table", PLUGIN_FAULTY_PIN_TABLE, "load", "pin 3 \"Gain\": the same label as pin 2 \"Gain\", both inputs"},
    {"pin table", PLUGIN_FAULTY_PIN_TABLE, "load", "pin 4 \"Out\": the same label as pin 1 \"Out\", both outputs"},
    {"pin table", PLUGIN_FAULTY_PIN_TABLE, "load", "pin 3 \"Gain\": IO_AUTO_DUPLICATE on a pin that is not the last described"},
    {"pin table", PLUGIN_FAULTY_PIN_TABLE, "load", "pin 5 \"Dual\": IO_UI_DUAL without IO_UI_COMMUNICATION"},
    {"pin table", PLUGIN_FAULTY_PIN_TABLE, "load", "pin 6 \"File Out\": IO_FILE_PATH on an output"},
    {"undeclared GUI pins", PLUGIN_FAULTY_GUI_UNDECLARED, "gui", "read the value of GUI pin 5, which it never declared"},
    {"undeclared GUI pins", PLUGIN_FAULTY_GUI_UNDECLARED, "gui", "wrote the value of GUI pin 6, which it never declared"},
    {"undeclared GUI pins", PLUGIN_FAULTY_GUI_UNDECLARED, "gui", "the same name as GUI pin 1, both outputs"},
    {"zero divider", PLUGIN_FAULTY_ZERO_DIVIDER, "constants", "\"Divisor\" held at 0 for the whole render"},
    {"file reader", PLUGIN_FAULTY_FILE_READER, "hygiene", "File: a stereo 24-bit WAVE file"},
    {"unknown datatype", PLUGIN_FAULTY_UNKNOWN_DATATYPE, "load", "unknown datatype 7, which neither interface defines"},
    {"NaN crasher", PLUGIN_FAULTY_NAN_CRASHER, "robustness", kCrashed},
    {"false status", PLUGIN_FAULTY_FALSE_STATUS, "status", "announced changed once"},
    {"false status", PLUGIN_FAULTY_FALSE_STATUS, "events", "for input"},
    {"faulty GUI", PLUGIN_FAULTY_GUI, "gui", "GUI pin 2 \"\": no name"},
    {"faulty GUI", PLUGIN_FAULTY_GUI, "gui", "datatype 5 (samples) is not one a GUI pin can hold"},
    {"faulty GUI", PLUGIN_FAULTY_GUI, "gui", "reads back"},
    {"faulty GUI", PLUGIN_FAULTY_GUI, "gui", "GUI output \"Flag Out\" (GUI pin 1) holds 7"},
    {"faulty GUI", PLUGIN_FAULTY_GUI, "gui", "the DSP half sent a message of 0 bytes from a null address"},
    {"GUI crasher", PLUGIN_FAULTY_GUI_CRASHER, "gui", kCrashed},
    {"floating-point state changer", PLUGIN_FAULTY_FP_CHANGER, "fpstate",
     "the process routine (block 64, random settings and 6 random changes (draw 1 of 2)): a call into the DSP half "
     "left the floating-point control state changed"},
    {"floating-point state changer", PLUGIN_FAULTY_FP_CHANGER, "fpstate", "flush-to-zero set, denormals-are-zero set"},
    {"floating-point state changer", PLUGIN_FAULTY_FP_CHANGER, "fpstate", "rounding toward zero"},
    {"state shared by instances", PLUGIN_FAULTY_SHARED_STATE, "determinism",
     "instance 2 of 2 in one patch against one instance alone"},
    {"state shared by instances", PLUGIN_FAULTY_SHARED_STATE, "threads", "differs from one instance alone"},
    {"table built on first open without a lock", PLUGIN_FAULTY_RACER, "threads", " of 2, 4 threads"},
    {"slow on every sample", PLUGIN_FAULTY_SLOW_EVERYWHERE, "time", "times a plain copy of the same buffers"},
};

// Holds no state; it exists to tie the FaultCase rows to the test below.
class ValidateFaults : public ::testing::TestWithParam<FaultCase> {};

// Runs the row's check alone, so a failure cannot come from another check of the same fixture.
// Status and text are both tested: a check that fails for a different reason than the planted one
// does not satisfy the row.
TEST_P(ValidateFaults, TheMatchingCheckFails) {
  const FaultCase& c = GetParam();
  const FileReport report = validate::validateFile(c.path, optionsFor({c.check}));
  const CheckResult* r = find(report, c.check);
  ASSERT_NE(r, nullptr) << c.fixture << "\n" << dump(report);
  EXPECT_EQ(r->status, Status::Failed) << c.fixture << " / " << c.check << "\n" << dump(report);
  // The expected text may stand in the headline or in any detail line, so they are joined before
  // the search. A newline between them keeps a match from running across two lines.
  std::string all = r->message;
  for (const auto& d : r->details) all += "\n" + d;
  EXPECT_NE(all.find(c.message_part), std::string::npos)
      << c.fixture << " / " << c.check << ": expected \"" << c.message_part << "\"\n" << dump(report);
  // One failed check is enough to fail the file as a whole.
  EXPECT_TRUE(report.failed());
}

// No name generator is given, so GoogleTest numbers the cases by their place in kFaults. Two rows
// may therefore share a fixture name, and inserting a row renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Fixtures, ValidateFaults, ::testing::ValuesIn(kFaults));

// Here fixture holds the path of the library itself, unlike the fixture field of FaultCase, which
// is a display name.
struct RealtimeFault {
  const char* fixture;
  const char* counted;  // the count the message must give as not zero
};

// Each build counts the module's own calls: glibc's allocator and mutex on
// Linux, the C runtime's allocator and KERNEL32's locks on Windows.
class RealtimeFaults : public ::testing::TestWithParam<RealtimeFault> {};

// The count is looked for in the headline message alone, so the check must state its numbers there
// and not just in the details.
TEST_P(RealtimeFaults, FailTheRealTimeCheck) {
  const RealtimeFault& c = GetParam();
  const FileReport report = validate::validateFile(c.fixture, optionsFor({"realtime"}));
  const CheckResult* r = find(report, "realtime");
  ASSERT_NE(r, nullptr) << dump(report);
  // A build that cannot count the calls reports the check as skipped. That has to be handled
  // before the status is compared, or such a build would fail the test.
  if (r->status == Status::Skipped) GTEST_SKIP() << r->message;
  EXPECT_EQ(r->status, Status::Failed) << dump(report);
  EXPECT_NE(r->message.find(c.counted), std::string::npos) << dump(report);
}

// The numbers follow from the fixtures' code: the NaN crasher does one new[] and one delete[] in a
// process call, and the locker takes its lock once and allocates nothing. Its "0 free(s)" makes
// sure a lock is not also counted as heap use.
INSTANTIATE_TEST_SUITE_P(Fixtures, RealtimeFaults,
                         ::testing::Values(RealtimeFault{PLUGIN_FAULTY_NAN_CRASHER, "1 allocation(s), 1 free(s)"},
                                           RealtimeFault{PLUGIN_FAULTY_LOCKER, "0 free(s), 1 lock call(s)"}));

// The same fields as FaultCase, kept as a type of its own because its test accepts a skipped
// check, while a skipped check fails a FaultCase row.
struct WatchedFault {
  const char* fixture;
  const char* path;
  const char* check;
  const char* message_part;
};

// Checks that need the validator's own allocator: skipped in sanitizer builds.
class WatchedFaults : public ::testing::TestWithParam<WatchedFault> {};

// Works as the fault test above does, except that a skip ends it early with the check's own
// reason. A missing result is still an error, since a skipped check must appear in the report.
TEST_P(WatchedFaults, FailTheirCheck) {
  const WatchedFault& c = GetParam();
  const FileReport report = validate::validateFile(c.path, optionsFor({c.check}));
  const CheckResult* r = find(report, c.check);
  ASSERT_NE(r, nullptr) << dump(report);
  if (r->status == Status::Skipped) GTEST_SKIP() << r->message;
  EXPECT_EQ(r->status, Status::Failed) << c.fixture << "\n" << dump(report);
  std::string all = r->message;
  for (const auto& d : r->details) all += "\n" + d;
  EXPECT_NE(all.find(c.message_part), std::string::npos) << c.fixture << ": \"" << c.message_part << "\"\n"
                                                         << dump(report);
}

// The leaker has two rows because its two leaks need different cycles to show. The 256 floats are
// taken again at each open, so repeated opens with the file loaded reveal them; the 1536-byte
// table is taken once per load, so it grows only when the library itself is loaded again. The
// sleeper's text names the system's own function, and so differs by platform.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, WatchedFaults,
    ::testing::Values(
#ifdef _WIN32
        WatchedFault{"sleeper", PLUGIN_FAULTY_SLEEPER, "syscalls", "1 system call(s) (the last: Sleep) in one process block"},
#else
        WatchedFault{"sleeper", PLUGIN_FAULTY_SLEEPER, "syscalls",
                     "1 system call(s) (the last: nanosleep) in one process block"},
#endif
        WatchedFault{"leaker", PLUGIN_FAULTY_LEAKER, "leaks", "over 8 open/close cycles with the file kept loaded"},
        WatchedFault{"leaker", PLUGIN_FAULTY_LEAKER, "leaks", "over 8 load/unload cycles of the library"}));

// Memory read before it was written: the render made again, the heap's
// unwritten memory holding another pattern, differs. (The sanitizers'
// allocator is not one plugval can pattern.)
TEST(Validate, AModuleReadingMemoryItNeverWroteFailsDeterminism) {
  // The fixture turns four unwritten bytes into an offset between 1 and 2. Filled with 0xA5 they
  // give the bits 0x3FA5A5A5, about 1.294; filled with 0x00 they give 0x3F800000, exactly 1. The
  // two renders thus differ by about 0.294 on each sample.
  const FileReport report = validate::validateFile(PLUGIN_FAULTY_UNINITIALISED, optionsFor({"determinism"}));
  const CheckResult* r = find(report, "determinism");
  ASSERT_NE(r, nullptr) << dump(report);
  // The headline says so when the heap could not be filled with a pattern; without it the two
  // renders may well agree, and the test would prove nothing.
  if (r->message.find("not patterned") != std::string::npos) GTEST_SKIP() << r->message;
  EXPECT_EQ(r->status, Status::Failed) << dump(report);
  std::string all = r->message;
  for (const auto& d : r->details) all += "\n" + d;
  // The whole sentence is matched, not just the status, because the check makes other comparisons
  // too and a failure of one of those would be a different finding.
  EXPECT_NE(all.find("the same render again in the same process, the heap's unwritten memory 0xA5 the first time "
                     "and 0x00 the second"),
            std::string::npos)
      << dump(report);
}

// One call of seconds fails whichever check makes it, naming its stimulus:
// here the time check's every input at 0, with the default time limit.
TEST(Validate, OneCallBeyondItsShareOfTheTimeLimitFailsTheCheck) {
  // The fixture spins for 2500 ms in one call, well over the 1.20 s expected below.
  validate::ValidateOptions o = optionsFor({"time"});
  // The limit for one call is a share of the check's time limit, so the 300 s of optionsFor would
  // raise it past what the fixture spends. The default is read from a fresh options object;
  // changing that default changes the 1.20 s in the message.
  o.timeout_seconds = validate::ValidateOptions{}.timeout_seconds;
  const FileReport report = validate::validateFile(PLUGIN_FAULTY_SLOW_ON_ZERO, o);
  const CheckResult* r = find(report, "time");
  ASSERT_NE(r, nullptr) << dump(report);
  EXPECT_EQ(r->status, Status::Failed) << dump(report);
  // Asserted, not expected, since the next line reads the first finding and an empty list would
  // have none.
  ASSERT_FALSE(r->findings.empty()) << dump(report);
  EXPECT_EQ(r->findings[0].kind, "slow-call") << dump(report);
  EXPECT_NE(r->message.find("more than the 1.20 s one call may take"), std::string::npos) << dump(report);
  // The stimulus matters as much as the time: the fixture spins on a sample of exactly 0, so the
  // report has to point at the inputs held at 0.
  EXPECT_NE(r->message.find("during: block 256, every input at 0"), std::string::npos) << dump(report);
}

// Written from the interface's records alone: nothing allocated after
// creation, nothing shared. It passes the widest matrix with no allowance.
TEST(Validate, ACleanModulePassesEveryCheckAtTheHighestLevel) {
  validate::ValidateOptions o = optionsFor({});
  // The highest level widens what each check tries; the set of checks is already complete at the
  // default level, so the size comparison below still holds.
  o.strictness = validate::kMaxStrictness;
  const FileReport report = validate::validateFile(PLUGIN_CLEAN_MODULE, o);
  ASSERT_EQ(report.checks.size(), validate::checkNames().size()) << dump(report);
  for (const auto& c : report.checks) {
    EXPECT_TRUE(c.status == Status::Passed || c.status == Status::Skipped) << c.name << "\n" << dump(report);
    // The GUI check may be skipped for any reason, but another check may be skipped only when its
    // message blames a sanitizer. Without this, a check that quietly stopped running would still
    // look like a pass.
    if (c.status == Status::Skipped && c.name != "gui") {
      EXPECT_NE(c.message.find("sanitizer"), std::string::npos) << dump(report);
    }
  }
}

// A status sent while the module opens holds from the first block on, as
// one sent in a process call does.
TEST(Validate, AStatusAnnouncedAtOpenCountsForTheFirstBlock) {
  // These four checks are the ones that would object if the announcement made in open were lost:
  // the fixture's process routine sends no status at all and its status handler is empty.
  const FileReport report = validate::validateFile(PLUGIN_FAULTY_OPEN_ANNOUNCER,
                                                   optionsFor({"status", "events", "hygiene", "sleep"}));
  // Four, not five: the load check runs as well, but is listed only when it fails or was asked
  // for.
  ASSERT_EQ(report.checks.size(), 4u) << dump(report);
  for (const auto& c : report.checks) EXPECT_EQ(c.status, Status::Passed) << c.name << "\n" << dump(report);
}

// The counterpart of the real-time faults above: it shows that the counters stay at zero for a
// module that does nothing wrong, so calls made by the validator itself are not charged to the
// module.
TEST(Validate, TheCleanModuleMakesNoAllocationOrLock) {
  const FileReport clean = validate::validateFile(PLUGIN_UNIT_DELAY, optionsFor({"realtime"}));
  const CheckResult* r = find(clean, "realtime");
  ASSERT_NE(r, nullptr) << dump(clean);
  if (r->status == Status::Skipped) GTEST_SKIP() << r->message;
  EXPECT_EQ(r->status, Status::Passed) << dump(clean);
}

// A datatype plugval does not know fails the load check only: every other
// check skips what it cannot feed and runs the rest.
TEST(Validate, AnUnknownDatatypeFailsLoadAndEveryOtherCheckCopes) {
  auto o = optionsFor({});
  // The widest matrix gives every check the most chances to stumble over the pin it cannot feed.
  o.strictness = validate::kMaxStrictness;
  const FileReport report = validate::validateFile(PLUGIN_FAULTY_UNKNOWN_DATATYPE, o);
  ASSERT_EQ(report.checks.size(), validate::checkNames().size()) << dump(report);
  for (const auto& c : report.checks) {
    if (c.name == "load") {
      // Load is the one place where the datatype is held against the module, so failing here is
      // required, not merely tolerated.
      EXPECT_EQ(c.status, Status::Failed) << dump(report);
      ASSERT_FALSE(c.findings.empty());
      // The finding names the pin by its label, as the fixture's table gives it.
      EXPECT_EQ(c.findings[0].pin, "Odd");
    } else {
      EXPECT_TRUE(c.status == Status::Passed || c.status == Status::Skipped) << c.name << "\n" << dump(report);
    }
  }
}

#ifndef _WIN32
// A crash in the validator's own code is named as the validator's; one in
// the module's stays the module's.
TEST(Validate, ACrashInsidePlugvalIsReportedAsPlugvals) {
  // The function handed over stands in for a check, and it crashes without any module being
  // loaded. The call still has to return a result, which shows that the crash stayed inside the
  // isolated run.
  const validate::Isolated own = validate::runIsolated(
      "robustness",
      []() -> CheckResult {
        // Indexing through a null vector faults in code built into this program, not in a plugin
        // library; that difference is what the report has to recognise.
        std::vector<int>* nowhere = nullptr;
        *static_cast<volatile int*>(&(*nowhere)[7]) = 1;
        return {};
      },
      true, 60, {});
  ASSERT_FALSE(own.result.findings.empty());
  // A kind of its own, distinct from the "crash" that the next test expects for a fault in the
  // module.
  EXPECT_EQ(own.result.findings[0].kind, "validator-fault") << own.result.message;
  EXPECT_NE(own.result.message.find("not in the module's"), std::string::npos) << own.result.message;
}
#endif

// The other half of the pair: the same check name, but the trap is in the fixture's process code,
// so the blame must fall on the module.
TEST(Validate, AModuleThatCrashesIsNamedAsTheCrasher) {
  const FileReport report = validate::validateFile(PLUGIN_FAULTY_NAN_CRASHER, optionsFor({"robustness"}));
  const CheckResult* r = find(report, "robustness");
  ASSERT_NE(r, nullptr);
  ASSERT_FALSE(r->findings.empty());
  EXPECT_EQ(r->findings[0].kind, "crash") << dump(report);
}

// A file-path input gets WAVE files it can play, so the sample player's
// renders are compared on sound; the user's own files go in beside them.
TEST(Validate, FileInputsGetFilesToPlayAndEveryLineCountsItsSilentRenders) {
  // Both checks compare renders with each other, and two silent renders agree whatever the module
  // does. The counts tested below show that the comparisons had sound to work on.
  const FileReport report = validate::validateFile(PLUGIN_SAMPLE_PLAYER, optionsFor({"rates", "determinism"}));
  for (const char* check : {"rates", "determinism"}) {
    const CheckResult* r = find(report, check);
    ASSERT_NE(r, nullptr) << dump(report);
    EXPECT_GT(r->renders, 0) << dump(report);
    // Fewer than half may be silent, in whole numbers: of 9 renders the bound is 4, so at most 3
    // may be silent. With a single render the bound is 0 and the test fails, so it also demands at
    // least two.
    EXPECT_LT(r->silent_renders, r->renders / 2) << dump(report);
    EXPECT_NE(r->message.find(" renders silent"), std::string::npos) << r->message;
  }
}

// A file the file reader fixture crashes on: over 100000 bytes.
std::filesystem::path bigFile() {
  // The name is fixed because a test below looks for it in the report. The caller removes the
  // file.
  const auto big = std::filesystem::temp_directory_path() / "plugval_test_big.wav";
  std::ofstream out(big.string(), std::ios::binary);
  // 150000 bytes, comfortably over the size at which the fixture crashes. The stream closes when
  // the function returns, so the file is complete before a check opens it.
  out << std::string(150000, 'x');
  return big;
}

// The crash is used as proof of delivery: the fixture dies on the big file, so a failed check that
// names this file shows that it reached the module's file input.
TEST(Validate, AStimulusFileOfTheUsersGoesToEveryFileInput) {
  const auto big = bigFile();
  auto o = optionsFor({"robustness"});
  o.stimulus_files = {big.string()};
  const FileReport report = validate::validateFile(PLUGIN_FAULTY_FILE_READER, o);
  // Removed before the assertions, because a failed ASSERT leaves the test at once and would leave
  // the file behind.
  std::filesystem::remove(big);
  const CheckResult* r = find(report, "robustness");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->status, Status::Failed) << dump(report);
  // The headline is left out on purpose: the file's name has to stand in the details.
  std::string all;
  for (const auto& d : r->details) all += d + "\n";
  EXPECT_NE(all.find("the file given with --stimulus-file (plugval_test_big.wav)"), std::string::npos) << all;
  // A command without the file would not bring the crash back, so the option has to be part of it.
  EXPECT_NE(r->reproduce.find("--stimulus-file"), std::string::npos) << r->reproduce;
}

// The temporary folder of the checks run in its scope: a fresh one, which
// must be empty again when they have ended.
class PrivateTemp {
 public:
  // The process id in the name keeps test programs running side by side out of each other's
  // folder. The path is worked out before the environment is changed, so the folder lies inside
  // the ordinary temporary folder.
  PrivateTemp() : m_folder(std::filesystem::temp_directory_path() / ("plugval_test_temp_" + std::to_string(getpid()))) {
    // Created before the environment points at it, since temp_directory_path reports an error for
    // a folder that does not exist.
    std::filesystem::create_directories(m_folder);
    set(m_folder.string());
  }
  // The environment goes back first, so nothing is directed to the folder while it is being
  // deleted.
  ~PrivateTemp() {
    set(m_saved);
    std::filesystem::remove_all(m_folder);
  }
  // Lists the top level only, which is enough to tell whether it is empty. Returning paths instead
  // of a count lets a failed comparison print what was left.
  std::vector<std::string> left() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(m_folder)) out.push_back(e.path().string());
    return out;
  }

 private:
  // Changes the environment of this process, which the child processes started afterwards inherit;
  // that is how the checks' own temporary files end up in the folder.
  void set(const std::string& value) {
#ifdef _WIN32
    // Both variables are set because Windows consults TMP before TEMP, and other code may read
    // either one.
    _putenv_s("TMP", value.c_str());
    _putenv_s("TEMP", value.c_str());
#else
    // TMPDIR is the first variable the standard library looks at here; the last argument lets it
    // replace a value already set.
    setenv("TMPDIR", value.c_str(), 1);
#endif
  }
  std::filesystem::path m_folder;
  // Member initialisers run before the constructor's body, so this still reads the original
  // folder. Assigned after the call to set, it would hold the private folder and the destructor
  // would restore the wrong one.
  std::string m_saved = std::filesystem::temp_directory_path().string();
};

TEST(Validate, ACrashedOrTimedOutCheckLeavesNoScratchFolder) {
  // Made before PrivateTemp takes over, so the big file lies in the ordinary temporary folder. The
  // other way round it would itself be inside the watched folder.
  const auto big = bigFile();
  PrivateTemp temp;
  // The options are built by a lambda called on the spot, which keeps the stimulus file out of the
  // second half of the test.
  const FileReport crashed = validate::validateFile(PLUGIN_FAULTY_FILE_READER, [&] {
    auto o = optionsFor({"robustness"});
    o.stimulus_files = {big.string()};
    return o;
  }());
  std::filesystem::remove(big);
  ASSERT_FALSE(find(crashed, "robustness")->findings.empty()) << dump(crashed);
  EXPECT_EQ(find(crashed, "robustness")->findings[0].kind, "crash") << dump(crashed);
  // Checked while temp is still alive, because its destructor deletes whatever was left. A crashed
  // child cannot tidy up after itself, so an empty folder means that its parent did.
  EXPECT_EQ(temp.left(), std::vector<std::string>{});
  auto o = optionsFor({"hygiene"});
  // Loaded under the long limit and only then given the tiny one, so that the hygiene check is
  // what runs out of time and not the loading.
  FileReport stopped = validate::loadFile(PLUGIN_FAULTY_FILE_READER, o);
  o.timeout_seconds = 1e-6;
  validate::runRemainingChecks(stopped, o);
  ASSERT_FALSE(find(stopped, "hygiene")->findings.empty()) << dump(stopped);
  EXPECT_EQ(find(stopped, "hygiene")->findings[0].kind, "timeout") << dump(stopped);
  // The same demand for a child that was stopped from outside instead of crashing.
  EXPECT_EQ(temp.left(), std::vector<std::string>{});
}

// The sleep check finds a module asleep while an input streams, and one
// that never wakes, at every starting value of the random choices.
TEST(Validate, TheSleepCheckFindsBadSleepersInEverySeed) {
  // Pairs a fixture with the kind of finding its way of sleeping must produce.
  struct Case {
    const char* path;
    const char* kind;
  };
  for (const Case& c : {Case{PLUGIN_FAULTY_STREAM_SLEEPER, "sleep-streaming"}, Case{PLUGIN_FAULTY_NEVER_WAKER, "wake-never"}}) {
    // Ten seeds, because the random settings decide when inputs change: a check that caught the
    // fault with one lucky draw would pass a single run.
    for (uint32_t seed = 1; seed <= 10; ++seed) {
      auto o = optionsFor({"sleep"});
      o.seed = seed;
      const FileReport report = validate::validateFile(c.path, o);
      const CheckResult* r = find(report, "sleep");
      ASSERT_NE(r, nullptr) << c.path;
      EXPECT_EQ(r->status, Status::Failed) << c.path << " seed " << seed << "\n" << dump(report);
      // The expected kind may stand anywhere among the findings, since one bad sleeper can give
      // rise to several.
      bool found = false;
      for (const auto& f : r->findings) found = found || f.kind == c.kind;
      EXPECT_TRUE(found) << c.kind << " seed " << seed << "\n" << dump(report);
    }
  }
}

// A child that died cannot finish its report, so the step in progress, the NaN stimulus and the
// command to repeat it all have to survive the crash. They are searched for in the details.
TEST(Validate, TheCrashReportNamesTheStepAndHowToReproduce) {
  const FileReport report = validate::validateFile(PLUGIN_FAULTY_NAN_CRASHER, optionsFor({"robustness"}));
  const CheckResult* r = find(report, "robustness");
  ASSERT_NE(r, nullptr);
  std::string all;
  for (const auto& d : r->details) all += d + "\n";
  EXPECT_NE(all.find("during: "), std::string::npos) << all;
  EXPECT_NE(all.find("NaN"), std::string::npos) << all;
  EXPECT_NE(all.find("--seed 4242"), std::string::npos) << all;
}

// The watchdog stops a child that overruns its time: no check finishes in a
// microsecond, so lifecycle fails as a timeout and the next check still runs.
TEST(Validate, ACheckOverItsTimeIsStoppedAndTheNextStillRuns) {
  validate::ValidateOptions o = optionsFor({"lifecycle", "rates"});
  // A first run under the long limit shows that the module loads and supplies a loaded report to
  // start from.
  const FileReport loaded = validate::validateFile(PLUGIN_UNIT_DELAY, o);
  ASSERT_TRUE(loaded.loaded) << dump(loaded);
  o.timeout_seconds = 1e-6;
  FileReport report = loaded;
  // The results of the first run are dropped, so whatever is found below was produced under the
  // tiny limit.
  report.checks.clear();
  validate::runRemainingChecks(report, o);
  // Both checks are expected to time out. That the second one has a result at all shows that
  // stopping the first did not end the run.
  for (const std::string check : {"lifecycle", "rates"}) {
    const CheckResult* r = find(report, check);
    ASSERT_NE(r, nullptr) << check << "\n" << dump(report);
    EXPECT_EQ(r->status, Status::Failed) << dump(report);
    ASSERT_FALSE(r->findings.empty()) << dump(report);
    EXPECT_EQ(r->findings[0].kind, "timeout") << dump(report);
  }
}

// Three ways of being no plugin: a text file with a plugin's extension, a path where nothing
// exists, and a folder.
TEST(Validate, FilesThatAreNoPluginFailToLoadAndSkipTheRest) {
  const auto folder = std::filesystem::temp_directory_path() / "plugval_test_files";
  std::filesystem::create_directories(folder);
  const auto text = folder / "notes.sem";
  // The temporary stream is destroyed at the end of this statement, so the text is written and the
  // file closed before it is loaded.
  std::ofstream(text.string()) << "not a library";
  for (const std::string& path : {text.string(), (folder / "missing.sem").string(), folder.string()}) {
    const FileReport report = validate::validateFile(path, optionsFor({}));
    ASSERT_FALSE(report.checks.empty()) << path;
    EXPECT_EQ(report.checks.front().name, "load") << path;
    EXPECT_EQ(report.checks.front().status, Status::Failed) << path;
    // Starts at 1 because load comes first and has failed; the checks after it have no module to
    // work on and must say skipped, not failed.
    for (size_t i = 1; i < report.checks.size(); ++i)
      EXPECT_EQ(report.checks[i].status, Status::Skipped) << path << " " << report.checks[i].name;
  }
  std::filesystem::remove_all(folder);
}

TEST(Validate, TheGuiCheckNamesPinsSamplesAndValues) {
  const FileReport report = validate::validateFile(PLUGIN_FAULTY_GUI, optionsFor({"gui"}));
  const CheckResult* r = find(report, "gui");
  ASSERT_NE(r, nullptr) << dump(report);
  // Points into the findings of report, which stays alive to the end of the test. The GUI fixture
  // has several faults, so the wanted finding is picked by kind, not by place.
  const validate::Finding* readback = nullptr;
  for (const auto& f : r->findings)
    if (f.kind == "gui-readback") readback = &f;
  ASSERT_NE(readback, nullptr) << dump(report);
  EXPECT_EQ(readback->pin, "Level In");
  EXPECT_EQ(readback->pin_index, 0);
  // Pin indices of the DSP half and the GUI half both start at 0, so the flag is needed to tell
  // which pin 0 is meant.
  EXPECT_TRUE(readback->gui_pin);
  EXPECT_GE(readback->sample, 0);
  // The kinds are asserted before the numbers are read, since a value need not be a number.
  ASSERT_EQ(readback->expected.kind, validate::Value::Kind::Number);
  ASSERT_EQ(readback->actual.kind, validate::Value::Kind::Number);
  // The fixture writes back twice any level above 2: a value of 3 reads back as 6. Doubling a
  // float loses no bits, so exact equality is right here.
  EXPECT_EQ(readback->actual.number, 2 * readback->expected.number);
  EXPECT_NE(readback->stimulus.find("Level In: "), std::string::npos) << readback->stimulus;
}

// With nothing to render, the rendering checks could pass without having tested anything. They
// must instead be skipped with the reason, and the GUI check must do the work.
TEST(Validate, AModuleWithOnlyGuiPinsGetsTheGuiCheckInsteadOfEmptyRenders) {
  const FileReport report = validate::validateFile(PLUGIN_FLOAT_TO_BOOL, optionsFor({}));
  EXPECT_EQ(report.module_name, "QV_Truthgate");
  EXPECT_EQ(report.dspPins(), 0u);
  EXPECT_EQ(report.guiPins(), 2u);
  for (const auto& c : report.checks) {
    EXPECT_NE(c.status, Status::Failed) << dump(report);
    // A check that cannot render has to say why, and not boast of a count of zero.
    EXPECT_EQ(c.message.find("0 renders"), std::string::npos) << c.name << ": " << c.message;
    EXPECT_EQ(c.message.find("0 hostile renders"), std::string::npos) << c.name << ": " << c.message;
  }
  // These are the checks that work by rendering the DSP half.
  for (const char* name : {"rates", "hygiene", "events", "status", "sleep", "determinism", "robustness"}) {
    const CheckResult* r = find(report, name);
    ASSERT_NE(r, nullptr) << name;
    EXPECT_EQ(r->status, Status::Skipped) << name << ": " << r->message;
    EXPECT_NE(r->message.find("no DSP pins"), std::string::npos) << r->message;
  }
  const CheckResult* gui = find(report, "gui");
  ASSERT_NE(gui, nullptr);
  EXPECT_EQ(gui->status, Status::Passed) << dump(report);
  EXPECT_NE(gui->message.find("2 GUI pins"), std::string::npos) << gui->message;
  EXPECT_NE(gui->message.find("values set and read back"), std::string::npos) << gui->message;
  // The message from the DSP half shows that the two halves were run together, not the GUI half
  // alone.
  EXPECT_NE(gui->message.find("1 message(s) from the DSP half"), std::string::npos) << gui->message;
  const CheckResult* load = find(report, "load");
  ASSERT_NE(load, nullptr);
  EXPECT_EQ(load->status, Status::Passed) << load->message;  // GUI pins are pins
}

// Tools read these fields, so each is tested apart from the wording of the message.
TEST(Validate, FindingsCarryCheckPinSampleExpectedActualAndAReproduction) {
  const FileReport report = validate::validateFile(PLUGIN_FAULTY_FALSE_STATUS, optionsFor({"status"}));
  const CheckResult* r = find(report, "status");
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->status, Status::Failed);
  ASSERT_FALSE(r->findings.empty());
  const validate::Finding& f = r->findings.front();
  EXPECT_EQ(f.kind, "truth");
  EXPECT_EQ(f.pin, "Out");
  // Pin 0 is "Signal In"; the output comes after it.
  EXPECT_EQ(f.pin_index, 1);
  EXPECT_GE(f.sample, 0);
  EXPECT_EQ(f.expected.kind, validate::Value::Kind::Number);
  EXPECT_EQ(f.actual.kind, validate::Value::Kind::Number);
  // A finding whose expected and actual values agree would explain nothing.
  EXPECT_NE(f.expected.number, f.actual.number);
  EXPECT_NE(r->reproduce.find("--seed 4242"), std::string::npos) << r->reproduce;
  EXPECT_NE(r->reproduce.find("--check status"), std::string::npos) << r->reproduce;
  // The level is written out although the test leaves it at the default, so the command keeps its
  // meaning if it is run under other settings.
  EXPECT_NE(r->reproduce.find("--strictness 5"), std::string::npos) << r->reproduce;
  // Every failed check has one, not only those that died.
  const FileReport events = validate::validateFile(PLUGIN_FAULTY_FALSE_STATUS, optionsFor({"events"}));
  EXPECT_NE(find(events, "events")->reproduce.find("--check events"), std::string::npos);
}

TEST(Validate, StimuliAreNamedNotNumbered) {
  // Matches a number straight after the word, as in "stimulus 3" or "settings 12". A text such as
  // "random settings and 6 random changes" is allowed, because its digit does not follow directly.
  const std::regex numbered(R"((stimulus|settings) [0-9])");
  for (const char* check : {"hygiene", "status", "events", "robustness", "determinism", "sleep"}) {
    const FileReport report = validate::validateFile(PLUGIN_FAULTY_FALSE_STATUS, optionsFor({check}));
    for (const auto& c : report.checks) {
      EXPECT_FALSE(std::regex_search(c.message, numbered)) << c.message;
      for (const auto& f : c.findings) {
        EXPECT_FALSE(std::regex_search(f.message, numbered)) << f.message;
        EXPECT_FALSE(std::regex_search(f.context, numbered)) << f.context;
      }
    }
  }
  const FileReport report = validate::validateFile(PLUGIN_FAULTY_FALSE_STATUS, optionsFor({"status"}));
  // A reference into report, which is why the report is kept in a variable of its own.
  const auto& f = find(report, "status")->findings.front();
  // The inputs' settings by name and value, and the kind of stimulus.
  EXPECT_NE(f.stimulus.find("Signal In: "), std::string::npos) << f.stimulus;
  EXPECT_NE(f.context.find("random settings"), std::string::npos) << f.context;
}

TEST(Validate, AnAllowedFailureIsAWarningThatGivesItsReason) {
  auto o = optionsFor({"status"});
  validate::Allowance a;
  // This is the name the module reports, not the name of its file.
  a.module = "Faulty_Status";
  a.subject = "status";
  a.reason = "its description says so";
  // Shows up again in allowed_by, so a reader of the report can trace the warning to the file that
  // permits it.
  a.source = "test.json";
  o.allowances.push_back(a);
  const FileReport report = validate::validateFile(PLUGIN_FAULTY_FALSE_STATUS, o);
  const CheckResult* r = find(report, "status");
  EXPECT_EQ(r->status, Status::Warned);
  EXPECT_NE(r->message.find("its description says so"), std::string::npos) << r->message;
  EXPECT_EQ(r->allowed_by, "test.json Faulty_Status:status");
  // The command is for failures; one that has been allowed needs no reproducing.
  EXPECT_TRUE(r->reproduce.empty());
  // The warning does not count against the file, in contrast to the same check without the
  // allowance.
  EXPECT_FALSE(report.failed());
}

// An allowance that nothing needed is reported; one whose check did not
// run is not held against it.
TEST(Config, AnAllowanceNothingNeededIsFound) {
  auto allowance = [](const char* module, const char* subject, validate::Allowance::Kind kind) {
    validate::Allowance a;
    a.kind = kind;
    a.module = module;
    a.subject = subject;
    a.reason = "why";
    a.source = "test.json";
    return a;
  };
  using K = validate::Allowance::Kind;
  // Robustness is left out of the checks, which makes the third allowance below one whose check
  // did not run.
  auto o = optionsFor({"hygiene", "constants"});
  // Four cases: one the divider needs, one for a check it passes anyway, one for a check not run,
  // and one for an output of a well-behaved module that stays finite.
  o.allowances = {allowance("Faulty_Divider", "Out", K::NonFinite), allowance("Faulty_Divider", "hygiene", K::Failure),
                  allowance("Faulty_Divider", "robustness", K::Failure), allowance("ZT_One_Tick", "Out", K::NonFinite)};
  const std::vector<FileReport> reports = {validate::validateFile(PLUGIN_FAULTY_ZERO_DIVIDER, o),
                                           validate::validateFile(PLUGIN_UNIT_DELAY, o)};
  EXPECT_EQ(validate::allowanceNeed(o.allowances[0], reports), validate::Need::Needed) << dump(reports[0]);
  EXPECT_EQ(validate::allowanceNeed(o.allowances[1], reports), validate::Need::Unneeded) << dump(reports[0]);
  EXPECT_EQ(validate::allowanceNeed(o.allowances[2], reports), validate::Need::NotRun);
  EXPECT_EQ(validate::allowanceNeed(o.allowances[3], reports), validate::Need::Unneeded) << dump(reports[1]);
  const auto lines = validate::unneededAllowances(reports, o);
  // Two lines, for the second and fourth allowance; the needed one and the one whose check did not
  // run are left out. The lines keep the order of the allowances.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("Faulty_Divider:hygiene (test.json): the hygiene check ran without needing it"), std::string::npos)
      << lines[0];
  EXPECT_EQ(validate::exitCodeFor(reports, o), validate::kExitPassed);
  // The same reports and allowances give another exit code now: strictness about the config turns
  // an unneeded allowance from a remark into an error.
  o.strict_config = true;
  EXPECT_EQ(validate::exitCodeFor(reports, o), validate::kExitUsage);
}

// At this level load is listed although it passed, since it is the one check selected. The pins
// are filled in by loading, so they are there without any render.
TEST(Strictness, LevelOneLoadsAndListsOnly) {
  auto o = optionsFor({});
  o.strictness = 1;
  const FileReport report = validate::validateFile(PLUGIN_UNIT_DELAY, o);
  ASSERT_EQ(report.checks.size(), 1u) << dump(report);
  EXPECT_EQ(report.checks.front().name, "load");
  ASSERT_EQ(report.pins.size(), 3u);
  EXPECT_EQ(report.pins[0].label, "Signal In");
  EXPECT_EQ(report.pins[0].direction, "in");
  EXPECT_EQ(report.pins[0].datatype, "samples");
}

TEST(Strictness, EveryLevelRunsTheChecksOfTheLevelsBelowIt) {
  validate::ValidateOptions o;
  o.executable = PLUGVAL;
  size_t previous = 0;
  for (int level = validate::kMinStrictness; level <= validate::kMaxStrictness; ++level) {
    o.strictness = level;
    size_t n = 0;
    // A selected check adds 1, so n is the number of checks the level runs.
    for (const auto& c : validate::checkNames()) n += o.selects(c);
    // Equal is allowed, because a level may widen the existing checks without adding one.
    EXPECT_GE(n, previous) << level;
    previous = n;
  }
  // Every check must already run at the default level, which means that higher levels can only
  // make checks more thorough.
  o.strictness = validate::kDefaultStrictness;
  for (const auto& c : validate::checkNames()) {
    EXPECT_TRUE(o.selects(c)) << c << " must run at the default level";
    EXPECT_FALSE(validate::checkDescription(c).empty()) << c;
  }
  EXPECT_EQ(validate::checkLevel("load"), 1);
}

TEST(Strictness, TheListNamesEveryCheckAndEveryLevel) {
  std::ostringstream s;
  validate::printCheckList(s);
  // The spaces around the name keep a check from being found merely as part of a longer word.
  for (const auto& c : validate::checkNames())
    EXPECT_NE(s.str().find("  " + c + " "), std::string::npos) << c;
  // The newline requires each level to begin a line of its own.
  for (int level = 1; level <= 10; ++level)
    EXPECT_NE(s.str().find("\nlevel " + std::to_string(level)), std::string::npos) << level;
}

TEST(Config, TheProjectsFileHoldsEveryAllowanceWithItsReason) {
  const auto allowances = validate::readConfig(PLUGVAL_CONFIG);
  ASSERT_FALSE(allowances.empty());
  // Gathered over the whole loop, so the order of entries in the config file does not matter.
  bool counter_status = false, shaper_overflow = false, player_reads = false;
  for (const auto& a : allowances) {
    EXPECT_FALSE(a.reason.empty()) << a.text();
    EXPECT_EQ(a.source, PLUGVAL_CONFIG);
    // Kind is compared along with the text, since the same "module:subject" form serves for a
    // failing check and for an output pin, and the two permit different things.
    counter_status = counter_status || (a.text() == "ZT_Tally_Stepper:status" && a.kind == validate::Allowance::Kind::Failure);
    shaper_overflow = shaper_overflow || (a.text() == "ZT_Bendshaper:Out" && a.kind == validate::Allowance::Kind::NonFinite);
    player_reads = player_reads || (a.text() == "QV_Spoolwright:syscalls" && a.kind == validate::Allowance::Kind::Failure);
  }
  EXPECT_TRUE(counter_status);
  EXPECT_TRUE(shaper_overflow);
  EXPECT_TRUE(player_reads);
}

// Returns the reader's complaint about a config with this text, or an empty string when it was
// accepted.
std::string configError(const std::string& text) {
  const auto path = std::filesystem::temp_directory_path() / "plugval_test_config.json";
  // The stream is a temporary that closes at the end of the statement, so the reader sees the
  // complete file.
  std::ofstream(path.string()) << text;
  try {
    validate::readConfig(path.string());
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(Config, AMisspeltOrIncompleteAllowanceIsAnError) {
  EXPECT_NE(configError(R"({"modules": {"M": {"allow-failure": {"statsu": "why"}}}})")
                .find("unknown check \"statsu\"; did you mean \"status\"?"),
            std::string::npos);
  EXPECT_NE(configError(R"({"modules": {"M": {"allow-failure": {"status": ""}}}})").find("reason"),
            std::string::npos);
  // A bare list names the check but has no room for a reason, so it is refused like an empty
  // reason.
  EXPECT_NE(configError(R"({"modules": {"M": {"allow-failure": ["status"]}}})").find("reason"), std::string::npos);
  EXPECT_NE(configError(R"({"modules": {"M": {"allow-failures": {"status": "why"}}}})")
                .find("did you mean \"allow-failure\"?"),
            std::string::npos);
  EXPECT_NE(configError(R"({"moduls": {}})").find("unknown key"), std::string::npos);
  EXPECT_NE(configError(R"({"version": 2, "modules": {}})").find("version"), std::string::npos);
  EXPECT_NE(configError("{ not json").find("not valid JSON"), std::string::npos);
  // An ordinary JSON parse lets one of two equal keys replace the other silently, and an allowance
  // would be lost without a word. The reader therefore has to notice the repetition itself, at
  // each depth of the file.
  EXPECT_NE(configError(R"({"modules": {"M": {"allow-failure": {"status": "a"}}, "M": {"allow-failure": {"events": "b"}}}})")
                .find("the key \"M\" appears twice in \"modules\""),
            std::string::npos);
  EXPECT_NE(configError(R"({"modules": {"M": {"allow-failure": {"status": "a", "status": "b"}}}})")
                .find("\"status\" appears twice in \"allow-failure\""),
            std::string::npos);
  EXPECT_NE(configError(R"({"version": 1, "version": 1, "modules": {}})").find("appears twice in the top object"),
            std::string::npos);
  // The control: a correct file yields no error, so the complaints above come from the planted
  // mistakes and not from the way the file is written or read.
  EXPECT_EQ(configError(R"({"version": 1, "modules": {"M": {"allow-nonfinite": {"Out": "why"}}}})"), "");
  EXPECT_THROW(validate::parseAllowance("ZT_One_Tick:hygeine", validate::Allowance::Kind::Failure),
               std::runtime_error);
  EXPECT_THROW(validate::parseAllowance("no-colon", validate::Allowance::Kind::NonFinite), std::runtime_error);
  // The text is split at the first colon only, so a pin label may contain colons: the module is
  // "ZT_Tally_Stepper" and "Index:Count" remains whole as the label.
  const auto pin = validate::parseAllowance("ZT_Tally_Stepper:Index:Count", validate::Allowance::Kind::NonFinite);
  EXPECT_EQ(pin.module, "ZT_Tally_Stepper");
  EXPECT_EQ(pin.subject, "Index:Count");
}

TEST(Config, AnAllowanceForAModuleOrPinNotThereIsAnError) {
  validate::ValidateOptions o = optionsFor({});
  // Loading is enough here, since the allowances are compared with the names of modules, checks
  // and pins and no check result is needed.
  o.strictness = 1;
  std::vector<FileReport> reports = {validate::loadFile(PLUGIN_UNIT_DELAY, o)};
  // Replaces the whole list with one allowance and returns the complaints about it. It refers to o
  // and reports themselves, so changes made to them between calls take effect.
  auto allow = [&](const std::string& module, const std::string& subject, validate::Allowance::Kind kind) {
    validate::Allowance a;
    a.kind = kind;
    a.module = module;
    a.subject = subject;
    a.source = "test.json";
    o.allowances = {a};
    return validate::unknownAllowances(reports, o);
  };
  EXPECT_TRUE(allow("ZT_One_Tick", "status", validate::Allowance::Kind::Failure).empty());
  EXPECT_TRUE(allow("ZT_One_Tick", "Out", validate::Allowance::Kind::NonFinite).empty());
  auto module = allow("ZT_One_Tik", "status", validate::Allowance::Kind::Failure);
  ASSERT_EQ(module.size(), 1u);
  // The misspelling lacks one letter, close enough for the suggestion to name the real module.
  EXPECT_NE(module[0].find("did you mean \"ZT_One_Tick\"?"), std::string::npos) << module[0];
  o.subset = true;  // a run over part of the files: absent modules are no error, unknown pins are
  EXPECT_TRUE(allow("ZT_One_Tik", "status", validate::Allowance::Kind::Failure).empty());
  EXPECT_EQ(allow("ZT_One_Tick", "Output", validate::Allowance::Kind::NonFinite).size(), 1u);
  o.subset = false;
  auto pin = allow("ZT_One_Tick", "Output", validate::Allowance::Kind::NonFinite);
  ASSERT_EQ(pin.size(), 1u);
  // The message says which kinds of output qualify, because an allowance for non-finite values
  // makes sense only on a pin that carries samples or floats.
  EXPECT_NE(pin[0].find("no sample or float output \"Output\""), std::string::npos) << pin[0];
  // A file that did not load may hold the module: its own exit code tells.
  reports.push_back(validate::loadFile("/no/such/file.sem", o));
  EXPECT_TRUE(allow("ZT_One_Tik", "status", validate::Allowance::Kind::Failure).empty());
  // The overall exit code reports the unloaded file, so the doubt about the module name does not
  // go unmentioned.
  EXPECT_EQ(validate::exitCodeFor(reports), validate::kExitNotLoaded);
}

// Parses the printed text again instead of inspecting the report, so that what a reader of the
// JSON receives is what is tested.
TEST(Report, TheJsonReportHasItsFieldsPerFinding) {
  auto o = optionsFor({"status"});
  std::vector<FileReport> reports = {validate::validateFile(PLUGIN_FAULTY_FALSE_STATUS, o)};
  std::ostringstream out;
  validate::printJson(out, reports, o);
  const auto doc = nlohmann::json::parse(out.str());
  EXPECT_EQ(doc["schema_version"], validate::kReportSchemaVersion);
  EXPECT_EQ(doc["tool"]["version"], validate::version());
  EXPECT_EQ(doc["seed"], 4242);
  EXPECT_EQ(doc["strictness"], 5);
  // One failed check makes the whole run fail.
  EXPECT_EQ(doc["summary"]["exit_code"], 1);
  // Only the check asked for: load runs, but shows only when it fails.
  ASSERT_EQ(doc["files"][0]["checks"].size(), 1u) << out.str();
  const auto& check = doc["files"][0]["checks"][0];
  EXPECT_EQ(check["name"], "status");
  const auto& f = check["findings"][0];
  EXPECT_EQ(f["check"], "status");
  EXPECT_EQ(f["module"], "Faulty_Status");
  EXPECT_EQ(f["pin"], "Out");
  // An integer and real numbers, not quoted text: a reader of the JSON can compare them without
  // parsing strings.
  EXPECT_TRUE(f["sample"].is_number_integer());
  EXPECT_TRUE(f["expected"].is_number());
  EXPECT_TRUE(f["actual"].is_number());
  EXPECT_TRUE(f["message"].is_string());
  // The finding repeats its check's command, so it can be used on its own.
  EXPECT_EQ(f["reproduce"], check["reproduce"]);
}

// Two separate runs must agree in names, statuses, messages and details. A random choice not drawn
// from the seed, or a measured time slipping into a message, would show up as a difference.
TEST(Validate, TheSameSeedGivesTheSameReport) {
  const auto a = validate::validateFile(PLUGIN_FAULTY_FALSE_STATUS, optionsFor({"status"}));
  const auto b = validate::validateFile(PLUGIN_FAULTY_FALSE_STATUS, optionsFor({"status"}));
  // Two empty reports would also be equal, so the first is required to hold something.
  EXPECT_EQ(dump(a).size() > 0, true);
  auto strip = [](FileReport r) {
    for (auto& c : r.checks) c.seconds = 0;
    return dump(r);
  };
  EXPECT_EQ(strip(a), strip(b));
}

}  // namespace
