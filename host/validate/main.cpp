// plugval FILE...: validates plug-in files of either interface.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <stdexcept>

#include "relay/windows_build.h"
#include "validate/validate.h"

namespace {

// Turns the plugval command line into one validation run. main() has CLI11 fill a CommandLine,
// serves the modes that end early (a child's single check, the check list), expands folders, then
// tests the report path and the allowances before the files are handed on. Files that need the
// Windows build send the whole command line there, and its exit code becomes this program's;
// otherwise the completed ValidateOptions go to validate::runValidate. Helpers report a problem as
// a text, an exception or false, and main() or the helper's caller turns that into a message on
// stderr and an exit code.
const char* kFooter = R"(Exit codes:
  0  every check passed (warnings allowed)
  1  a check failed
  2  usage error: an unknown or malformed option, or a config file or
     allowance that is missing, malformed or names an unknown module,
     check or pin; with --strict-config, an allowance nothing needed
  3  a file could not be loaded (whatever the other files gave)

Every run is reproducible: random choices start from 1 unless --seed or --random-seed
says otherwise, and every failed check prints the command that repeats it.
`plugval --list-checks` describes every check and what each level adds.)";

// Both sides of the relay depend on this spelling: inWindowsBuild() puts it on the command line
// and describeOptions() registers it for the build that receives it.
constexpr const char* kShownAsOption = "--shown-as";
// Besides heading the help text, this is the mark notTheWindowsBuild() searches for, so after a
// change of wording a Windows build made with the old text is refused.
constexpr const char* kDescription = "plugval: drives plug-in files of either interface through a battery of checks";

namespace fs = std::filesystem;

// A folder stands for the plug-in files in it, in name order, as with
// plughost; a folder that holds none stays, and fails to load as such.
std::vector<std::string> expandFolders(const std::vector<std::string>& paths) {
  // The order of the arguments is kept and only the files inside one folder are sorted. A file
  // that is named and also lies in a named folder appears twice.
  std::vector<std::string> files;
  for (const auto& path : paths) {
    // With an error code the query does not throw: a path that does not exist counts as no folder
    // and is passed on as a file, for the load to judge.
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
      files.push_back(path);
      continue;
    }
    std::vector<std::string> found;
    // Only the folder's own entries are looked at, not those of its subfolders. A folder that
    // cannot be opened yields no entries and so ends up in the list itself.
    for (const auto& entry : fs::directory_iterator(path, ec)) {
      // The comparison is exact, so "a.sem" is taken and "a.SEM" is not; a subfolder with a
      // matching name is left out.
      const auto ext = entry.path().extension().string();
      if ((ext == ".sem" || ext == ".sep") && !entry.is_directory(ec)) found.push_back(entry.path().string());
    }
    std::sort(found.begin(), found.end());
    if (found.empty()) found.push_back(path);
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

// Where the JUnit report goes must take it before the run, not after.
std::string junitProblem(const std::string& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return path + " is a folder; name the file to write";
  // A bare name such as report.xml has an empty parent path and stands for the current folder,
  // while out/report.xml gives out.
  const fs::path folder = fs::path(path).parent_path().empty() ? fs::path(".") : fs::path(path).parent_path();
  if (!fs::exists(folder, ec)) return "the folder " + folder.string() + " does not exist";
  if (!fs::is_directory(folder, ec)) return folder.string() + " is not a folder";
  // Only the permission is asked for and no file is created, so a run that stops later for another
  // reason leaves nothing behind.
  if (access(folder.string().c_str(), W_OK) != 0)
    return "cannot write into the folder " + folder.string() + ": " + std::strerror(errno);
  return "";
}

// What PLUGVAL_WIN32 names must be the Windows build of plugval: a 32-bit
// Windows program that holds plugval's own description.
std::string notTheWindowsBuild(const std::string& path) {
  // A file that cannot be opened reads as empty and is turned down by the size test below.
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reads n bytes, lowest first, whatever the byte order of the host: 4C 01 gives 0x14C. Bytes
  // past the end count as zero, so a cut-off file cannot cause a read out of range.
  auto word = [&](size_t at, size_t n) {
    uint32_t v = 0;
    for (size_t k = 0; k < n && at + k < bytes.size(); ++k) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + k])) << (8 * k);
    return v;
  };
  // 0x40 is the length of the DOS header, whose last four bytes, at 0x3C, hold the offset of the
  // PE header.
  if (bytes.size() < 0x40 || bytes.compare(0, 2, "MZ") != 0) return "not a Windows program";
  const size_t pe = word(0x3C, 4);
  // 24 bytes are the 4 of the signature and the 20 of the file header, so the machine at +4 and
  // the characteristics at +22 both lie inside. The explicit length 4 keeps the two zero bytes in
  // the comparison.
  if (pe + 24 > bytes.size() || bytes.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return "not a Windows program";
  const uint32_t machine = word(pe + 4, 2), characteristics = word(pe + 22, 2);
  if (machine != 0x14C) return "not a 32-bit x86 Windows program";
  // 0x2000 marks a DLL and 0x0002 an image that can be run; a file must lack the first and have
  // the second.
  if ((characteristics & 0x2000) || !(characteristics & 0x0002)) return "a Windows library, not a program";
  if (bytes.find(kDescription) == std::string::npos) return "a Windows program, but not plugval";
  return "";
}

// Windows plug-in files go to the Windows build with the whole command line,
// which then validates them, reports and gives the exit code. The checks
// of one run share one report, so the files of both targets cannot mix.
std::optional<int> inWindowsBuild(const std::vector<std::string>& files, int argc, char** argv) {
  // Pointers instead of flags let the message name one file of each kind. The last one wins: with
  // Windows file a, Linux file b and Windows file c, it names c and b.
  const std::string* windows = nullptr;
  const std::string* other = nullptr;
  for (const auto& file : files) (relay::needsWindowsBuild(file) ? windows : other) = &file;
  if (!windows) return std::nullopt;
  if (other)
    throw std::invalid_argument(*windows + " is a 32-bit Windows plug-in file and " + *other +
                                " is not: validate each target's files in a run of their own (the Linux build "
                                "loads Linux files, the Windows build under Wine Windows files)");
  // An override that is unset, empty or no regular file is not examined here; runWindowsBuild() is
  // then called without this check.
  if (const char* named = std::getenv(relay::kPlugval.override_variable); named && *named && fs::is_regular_file(named)) {
    const std::string why = notTheWindowsBuild(named);
    if (!why.empty())
      throw relay::Unavailable(std::string(relay::kPlugval.override_variable) + " names " + named + ", which is " + why +
                               ": name the plugval.exe of the win32 build (build/win32/host/validate/plugval.exe)");
  }
  // The name this program was started by travels along, so that repeat commands show what the user
  // typed. The rest follows unchanged, folders included, which the other build expands for itself.
  std::vector<std::string> arguments{kShownAsOption, argv[0]};
  arguments.insert(arguments.end(), argv + 1, argv + argc);
  return relay::runWindowsBuild(relay::kPlugval, arguments);
}

// What the command line says, as CLI11 fills it in.
struct CommandLine {
  // CLI11 writes straight into these fields; the allowance texts and the flags outside options
  // take effect only once readAllowances() and main() have carried them over.
  validate::ValidateOptions options;
  std::vector<std::string> files;
  std::vector<std::string> allow_nonfinite, allow_failure;
  bool no_fork = false, random_seed = false, list_checks = false;
  std::string config;
  // Kept so that main() can tell a --seed that was given from the default, even when the values
  // are equal.
  CLI::Option* seed = nullptr;
  // The name a repeat command starts with, when another build runs this one.
  std::string shown_as;
  // A check's child process where there is no fork (hidden: the validator's own).
  std::string child_options, child_check, child_file, child_module;
  intptr_t child_channel = -1;
};

// "SECONDS": a finite number above 0.
std::string timeoutProblem(std::string& text) {
  // strtod stops at the first character it cannot use: "12s" leaves end at the s and an empty text
  // leaves it at the start, and both are refused.
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0') return "\"" + text + "\" is not a number of seconds (eg 120, the default)";
  // Written as !(v > 0) because strtod accepts "nan", for which every ordering comparison is
  // false; isfinite() then refuses "inf".
  if (!(v > 0) || !std::isfinite(v))
    return "the time each check may take must be more than 0 seconds (eg 120, the default; 0.5 for half a second)";
  return "";
}

// CLI11 keeps references to the fields of line and fills them during parse(), so line must still
// exist then and holds only defaults when this returns.
void describeOptions(CLI::App& app, CommandLine& line) {
  validate::ValidateOptions& options = line.options;
  app.footer(kFooter);
  // /path is a file on every system, never an option (under Wine as well).
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", std::string("plugval ") + validate::version());
  app.add_option("files", line.files, "plug-in files (.sem, .sep)");
  line.seed = app.add_option("--seed", options.seed,
                             "seed value of every random choice (default " +
                                 std::to_string(validate::kDefaultSeed) + "; printed in the report)");
  auto* fresh = app.add_flag("--random-seed", line.random_seed, "draw a fresh seed value (printed in the report)");
  // Giving both options is a parse error, so a drawn seed cannot replace one the user asked for.
  line.seed->excludes(fresh);
  app.add_option("--strictness", options.strictness,
                 "1 loads and lists; higher levels add checks and widen their matrices (default " +
                     std::to_string(validate::kDefaultStrictness) + ")")
      ->check(CLI::Range(validate::kMinStrictness, validate::kMaxStrictness));
  app.add_flag("--list-checks", line.list_checks, "describe every check and what each strictness level adds, then exit");
  app.add_option("--config", line.config,
                 "JSON file of allowances per module, each with its reason (see the README)")
      ->check(CLI::ExistingFile);
  app.add_flag("--subset", options.subset,
               "the files are part of those the allowances cover: an allowance for a module none of them "
               "holds is no error");
  app.add_flag("--strict-config", options.strict_config,
               "an allowance that nothing in the run needed is an error (exit code 2), not only a line of the report");
  app.add_flag("--json", options.json, "the report as JSON on stdout (host/validate/report.schema.json)");
  app.add_option("--junit", options.junit_path, "also write the report as JUnit XML into this file");
  app.add_flag("--only-failed", options.only_failed, "report only failed checks");
  // A list option would otherwise take the words after it as well, and in "--check NAME a.sem" the
  // file would be read as a second check. One value per use keeps the files apart.
  app.add_option("--check", options.only_checks, "run only these checks, whatever the level (repeatable)")
      ->check(CLI::IsMember(validate::checkNames()))
      ->allow_extra_args(false);
  app.add_option("--allow-nonfinite", line.allow_nonfinite,
                 "MODULE:PIN whose NaN, infinity or denormal outputs are documented (repeatable)")
      ->allow_extra_args(false);
  app.add_option("--allow-failure", line.allow_failure,
                 "MODULE:CHECK whose findings are the module's documented behaviour (repeatable)")
      ->allow_extra_args(false);
  // The validator sees the text before it is converted, which is why it parses the number itself.
  app.add_option("--timeout", options.timeout_seconds, "seconds each check may take (default 120)")
      ->check(CLI::Validator(timeoutProblem, "SECONDS"));
  app.add_option("--stimulus-file", options.stimulus_files,
                 "a file of your own for inputs that name files, beside the WAVE files plugval makes (repeatable)")
      ->check(CLI::ExistingFile)
      ->allow_extra_args(false);
  app.add_flag("--no-fork", line.no_fork, "run the checks in this process (no watchdog)");
  // An empty group keeps an option out of the help while it is still parsed.
  app.add_option(kShownAsOption, line.shown_as)->group("");
  app.add_option(validate::kChildOptionsOption, line.child_options)->group("");
  app.add_option(validate::kChildCheckOption, line.child_check)->group("");
  app.add_option(validate::kChildFileOption, line.child_file)->group("");
  app.add_option(validate::kChildModuleOption, line.child_module)->group("");
  app.add_option(validate::kChildChannelOption, line.child_channel)->group("");
}

// The allowances of the config file and of the command line, in that
// order. Returns false, having said why, when one is no allowance.
bool readAllowances(CommandLine& line) {
  validate::ValidateOptions& options = line.options;
  try {
    if (!line.config.empty()) {
      options.config_path = line.config;
      options.allowances = validate::readConfig(line.config);
    }
    // Both parsers report a malformed allowance by throwing, and the first one ends the reading;
    // main() then stops, so a half-filled list is not used.
    for (const auto& a : line.allow_failure)
      options.allowances.push_back(validate::parseAllowance(a, validate::Allowance::Kind::Failure));
    for (const auto& a : line.allow_nonfinite)
      options.allowances.push_back(validate::parseAllowance(a, validate::Allowance::Kind::NonFinite));
  } catch (const std::exception& e) {
    std::cerr << "plugval: " << e.what() << "\n";
    return false;
  }
  return true;
}

// The Windows build's exit code when it validated the files, nothing when
// they are this build's.
std::optional<int> windowsBuildResult(const std::vector<std::string>& files, int argc, char** argv) {
  try {
    // The two exceptions get different codes: a Windows build that cannot be used means the files
    // could not be loaded, while a mix of targets is a mistake in the command.
    return inWindowsBuild(files, argc, argv);
  } catch (const relay::Unavailable& e) {
    std::cerr << "plugval: 32-bit Windows plug-in files are validated by the Windows build of plugval under Wine: "
              << e.what() << "\n";
    return validate::kExitNotLoaded;
  } catch (const std::invalid_argument& e) {
    std::cerr << "plugval: " << e.what() << "\n";
    return validate::kExitUsage;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before the parse, which may already print help or an error.
  relay::sameLineEndsOnEveryBuild();
  CommandLine line;
  CLI::App app{kDescription};
  describeOptions(app, line);
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --help, --version
    // CLI::Success derives from CLI::ParseError, so it has to be caught first, or --help would end
    // with the usage code.
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // Called for the message it prints; CLI11's own error code is dropped in favour of the
    // documented 2.
    app.exit(e);
    return validate::kExitUsage;
  }

  validate::ValidateOptions& options = line.options;
  // Has to precede the test for missing files, because a child gets its file through a hidden
  // option and not as a positional argument.
  if (!line.child_check.empty())
    return validate::runChildCheck(line.child_check, line.child_file, line.child_module, line.child_channel,
                                   line.child_options);
  if (line.list_checks) {
    validate::printCheckList(std::cout);
    return validate::kExitPassed;
  }
  if (line.files.empty()) {
    std::cerr << "plugval: no plug-in file given\nRun with --help for more information.\n";
    return validate::kExitUsage;
  }
  // Expanded before the choice of build, which is made by the files inside a folder and not by the
  // folder's name.
  const std::vector<std::string> files = expandFolders(line.files);
  if (!options.junit_path.empty()) {
    const std::string problem = junitProblem(options.junit_path);
    if (!problem.empty()) {
      std::cerr << "plugval: --junit " << options.junit_path << ": " << problem << "\n";
      return validate::kExitUsage;
    }
  }
  if (!readAllowances(line)) return validate::kExitUsage;
  // Stands before the seed is drawn: the other build receives --random-seed itself and draws its
  // own.
  if (const auto code = windowsBuildResult(files, argc, argv)) return *code;
  // The option converts to true when it was given on the command line; without either seed option,
  // seed_source keeps its default.
  if (*line.seed) options.seed_source = "--seed";
  if (line.random_seed) {
    options.seed = std::random_device{}();
    options.seed_source = "--random-seed";
  }
  options.isolate = !line.no_fork;
  options.program = line.shown_as.empty() ? argv[0] : line.shown_as;
  options.executable = argv[0];
  return validate::runValidate(files, options);
}
