#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "checks.h"
#include "watchdog.h"

namespace validate {

const char* statusName(Status status) {
  switch (status) {
    case Status::Passed: return "passed";
    case Status::Warned: return "warned";
    case Status::Failed: return "failed";
    case Status::Skipped: return "skipped";
  }
  return "?";
}

bool FileReport::failed() const {
  for (const auto& c : checks)
    if (c.status == Status::Failed) return true;
  return false;
}

const std::vector<CheckEntry>& checkTable() {
  static const std::vector<CheckEntry> table = {
      {"load", &checkLoad},
      {"lifecycle", &checkLifecycle},
      {"rates", &checkRates},
      {"hygiene", &checkHygiene},
      {"events", &checkEvents},
      {"status", &checkStatusTruth},
      {"sleep", &checkSleep},
      {"determinism", &checkDeterminism},
      {"realtime", &checkRealtime},
      {"robustness", &checkRobustness},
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

RigOptions CheckContext::rigOptions() const {
  RigOptions o;
  o.module_name = module_name;
  o.allow_nonfinite = options ? &options->allow_nonfinite : nullptr;
  return o;
}

FileReport validateFile(const std::string& path, const ValidateOptions& options) {
  FileReport report;
  report.path = path;
  CheckContext context;
  context.path = path;
  context.seed = options.seed;
  context.options = &options;
  bool loaded = true;
  for (const auto& entry : checkTable()) {
    const std::string name = entry.name;
    const bool selected = options.only_checks.empty() || options.only_checks.count(name);
    if (name != "load" && !selected) continue;
    if (!loaded) {
      CheckResult r;
      r.name = name;
      r.status = Status::Skipped;
      r.message = "not run: the file did not load";
      report.checks.push_back(r);
      continue;
    }
    std::ostringstream reproduce;
    reproduce << "plugval --seed " << options.seed << " --check " << name << " \"" << path << "\"";
    Isolated run = runIsolated(name, [&] { return entry.run(context); }, options.isolate,
                               options.timeout_seconds, reproduce.str());
    if (name == "load") {
      if (run.facts.count("module")) context.module_name = report.module_name = run.facts["module"];
      if (run.facts.count("interface")) report.interface = run.facts["interface"];
      loaded = run.facts.count("module") > 0;
      if (!selected && run.result.status != Status::Failed) continue;
    }
    if (run.result.status == Status::Failed &&
        options.allow_failure.count(context.module_name + ":" + name)) {
      run.result.status = Status::Warned;
      run.result.message += " (documented behaviour, allowed)";
    }
    report.checks.push_back(run.result);
  }
  return report;
}

void printTable(std::ostream& out, const std::vector<FileReport>& reports, const ValidateOptions& options) {
  out << "plugval, seed " << options.seed << " (rerun with --seed " << options.seed << ")\n";
  unsigned counts[4] = {0, 0, 0, 0};
  for (const auto& r : reports) {
    out << "\n" << r.path;
    if (!r.module_name.empty()) out << "  \"" << r.module_name << "\", " << r.interface << " interface";
    out << "\n";
    for (const auto& c : r.checks) {
      ++counts[static_cast<int>(c.status)];
      if (options.only_failed && c.status != Status::Failed) continue;
      char line[64];
      std::snprintf(line, sizeof line, "  %-12s %-8s %6.2fs  ", c.name.c_str(),
                    c.status == Status::Failed ? "FAILED" : statusName(c.status), c.seconds);
      out << line << c.message << "\n";
      if (c.status == Status::Failed || c.status == Status::Warned)
        for (const auto& d : c.details) out << "        " << d << "\n";
    }
  }
  out << "\n" << reports.size() << " file(s): " << counts[0] << " passed, " << counts[1] << " warned, "
      << counts[2] << " failed, " << counts[3] << " skipped\n";
}

void printJson(std::ostream& out, const std::vector<FileReport>& reports, const ValidateOptions& options) {
  nlohmann::json files = nlohmann::json::array();
  unsigned counts[4] = {0, 0, 0, 0};
  for (const auto& r : reports) {
    nlohmann::json checks = nlohmann::json::array();
    for (const auto& c : r.checks) {
      ++counts[static_cast<int>(c.status)];
      if (options.only_failed && c.status != Status::Failed) continue;
      checks.push_back({{"name", c.name}, {"status", statusName(c.status)}, {"message", c.message},
                        {"details", c.details}, {"seconds", c.seconds}});
    }
    files.push_back({{"path", r.path}, {"module", r.module_name}, {"interface", r.interface},
                     {"failed", r.failed()}, {"checks", checks}});
  }
  nlohmann::json doc = {{"seed", options.seed},
                        {"files", files},
                        {"summary",
                         {{"passed", counts[0]}, {"warned", counts[1]}, {"failed", counts[2]}, {"skipped", counts[3]}}}};
  out << doc.dump(2) << "\n";
}

int runValidate(const std::vector<std::string>& files, const ValidateOptions& options) {
  std::vector<FileReport> reports;
  for (const auto& path : files) reports.push_back(validateFile(path, options));
  if (options.json)
    printJson(std::cout, reports, options);
  else
    printTable(std::cout, reports, options);
  for (const auto& r : reports)
    if (r.failed()) return 1;
  return 0;
}

}  // namespace validate
