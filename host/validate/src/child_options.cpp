/*
 * Turns the validator's options into one JSON text and such a text back into options. The writer
 * and the reader are tied together only by the key names: an option added to the writer alone is
 * silently lost, and one added to the reader alone makes it throw. The allowances travel as an
 * array of small objects and keep their order.
 */
#include "child_options.h"

#include <nlohmann/json.hpp>

namespace validate {

std::string childOptionsText(const ValidateOptions& o) {
  nlohmann::json allowances = nlohmann::json::array();
  for (const auto& a : o.allowances)
    allowances.push_back({{"nonfinite", a.kind == Allowance::Kind::NonFinite},
                          {"module", a.module},
                          {"subject", a.subject},
                          {"reason", a.reason},
                          {"source", a.source}});
  const nlohmann::json j = {{"seed", o.seed},
                            {"seed_source", o.seed_source},
                            {"strictness", o.strictness},
                            {"timeout", o.timeout_seconds},
                            {"only_checks", o.only_checks},
                            {"config", o.config_path},
                            {"subset", o.subset},
                            {"program", o.program},
                            {"executable", o.executable},
                            {"stimulus_files", o.stimulus_files},
                            {"scratch", o.scratch_folder},
                            {"allowances", allowances}};
  // Without an indent, dump writes a single line, with quotes and backslashes in paths escaped.
  return j.dump();
}

ValidateOptions childOptionsFrom(const std::string& text) {
  const nlohmann::json j = nlohmann::json::parse(text);
  ValidateOptions o;
  // at() throws for a missing key, where [] on a const object would be undefined; get() throws for
  // a value of the wrong kind, such as a text for the seed.
  o.seed = j.at("seed").get<uint32_t>();
  o.seed_source = j.at("seed_source").get<std::string>();
  o.strictness = j.at("strictness").get<int>();
  o.timeout_seconds = j.at("timeout").get<double>();
  o.only_checks = j.at("only_checks").get<std::vector<std::string>>();
  o.config_path = j.at("config").get<std::string>();
  o.subset = j.at("subset").get<bool>();
  o.program = j.at("program").get<std::string>();
  o.executable = j.at("executable").get<std::string>();
  o.stimulus_files = j.at("stimulus_files").get<std::vector<std::string>>();
  o.scratch_folder = j.at("scratch").get<std::string>();
  for (const auto& a : j.at("allowances")) {
    Allowance allowance;
    // The kind travels as one bool, so a third kind would need a wider field on both sides.
    allowance.kind = a.at("nonfinite").get<bool>() ? Allowance::Kind::NonFinite : Allowance::Kind::Failure;
    allowance.module = a.at("module").get<std::string>();
    allowance.subject = a.at("subject").get<std::string>();
    allowance.reason = a.at("reason").get<std::string>();
    allowance.source = a.at("source").get<std::string>();
    o.allowances.push_back(allowance);
  }
  return o;
}

}  // namespace validate
