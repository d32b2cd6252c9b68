// plugval FILE...: validates plug-in files of either interface.
#include <CLI/CLI.hpp>
#include <random>

#include "validate/validate.h"

int main(int argc, char** argv) {
  validate::ValidateOptions options;
  std::vector<std::string> files;
  std::vector<std::string> checks, allow, allow_failure;
  bool no_fork = false;
  CLI::App app{"plugval: drives plug-in files of either interface through a battery of checks"};
  app.add_option("files", files, "plug-in files (.sem, .sep)")->required();
  auto* seed = app.add_option("--seed", options.seed, "seed value of every random choice (printed in the report)");
  app.add_flag("--json", options.json, "report as JSON");
  app.add_flag("--only-failed", options.only_failed, "report only failed checks");
  app.add_option("--check", checks, "run only these checks (repeatable)")
      ->check(CLI::IsMember(validate::checkNames()))
      ->allow_extra_args(false);
  app.add_option("--allow-nonfinite", allow,
                 "MODULE:PIN whose NaN, infinity or denormal outputs are documented (repeatable)")
      ->allow_extra_args(false);
  app.add_option("--allow-failure", allow_failure,
                 "MODULE:CHECK whose findings are the module's documented behaviour (repeatable)")
      ->allow_extra_args(false);
  app.add_option("--timeout", options.timeout_seconds, "seconds each check may take");
  app.add_flag("--no-fork", no_fork, "run the checks in this process (no watchdog)");
  CLI11_PARSE(app, argc, argv);
  if (!*seed) options.seed = std::random_device{}();
  options.isolate = !no_fork;
  options.only_checks.insert(checks.begin(), checks.end());
  options.allow_nonfinite.insert(allow.begin(), allow.end());
  options.allow_failure.insert(allow_failure.begin(), allow_failure.end());
  return validate::runValidate(files, options);
}
