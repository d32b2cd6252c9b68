// Allowances: from a --config file (JSON, each with its reason) or the
// command line. A misspelt name is an error, never a silent no-op.
#include <algorithm>
#include <fstream>
#include <set>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "validate/validate.h"

namespace validate {
namespace {

// Edit distance: the fewest insertions, deletions and replacements that turn a into b. Only one
// row of the table is kept; row[j] is the cost of turning the part of a read so far into the first
// j characters of b. Two swapped letters cost 2, as in "statsu" against "status".
size_t distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      // At this point row[j] still belongs to the previous row and row[j - 1] already to this one.
      // The previous row's j - 1 value is overwritten by now, which is why diagonal carries it
      // along.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// "; did you mean "status"?" for a near name, and the names there are.
std::string suggest(const std::string& name, const std::vector<std::string>& names, const char* what) {
  std::string best;
  // Starting at 3 with a strict comparison means a name is suggested only when it is at most 2
  // edits away; among equally near names the first in the list stays.
  size_t best_distance = 3;
  for (const auto& n : names) {
    const size_t d = distance(name, n);
    if (d < best_distance) best = n, best_distance = d;
  }
  std::ostringstream s;
  if (!best.empty()) s << "; did you mean \"" << best << "\"?";
  s << " (" << what << ": ";
  for (size_t i = 0; i < names.size(); ++i) s << (i ? ", " : "") << names[i];
  if (names.empty()) s << "none";
  s << ")";
  return s.str();
}

// The text in where goes in front of the message as it stands, so callers end it with a colon and
// a space.
void checkKnown(const std::string& check, const std::string& where) {
  const auto& names = checkNames();
  if (std::find(names.begin(), names.end(), check) == names.end())
    throw std::runtime_error(where + "unknown check \"" + check + "\"" + suggest(check, names, "checks"));
}

}  // namespace

Allowance parseAllowance(const std::string& text, Allowance::Kind kind) {
  const char* option = kind == Allowance::Kind::Failure ? "--allow-failure" : "--allow-nonfinite";
  // The split is at the first colon: "Mixer:Index:Count" gives the module "Mixer" and the subject
  // "Index:Count". A text that starts with the colon, or has nothing after it, is refused.
  const size_t colon = text.find(':');  // pin labels may hold colons ("Index:Count")
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
    throw std::runtime_error(std::string(option) + " " + text + ": expected MODULE:" +
                             (kind == Allowance::Kind::Failure ? "CHECK" : "PIN"));
  Allowance a;
  a.kind = kind;
  a.module = text.substr(0, colon);
  a.subject = text.substr(colon + 1);
  a.source = option;
  // Only check names can be tested this early. Whether the module has such an output is known once
  // it is loaded, and unknownAllowances looks at that.
  if (kind == Allowance::Kind::Failure) checkKnown(a.subject, std::string(option) + " " + text + ": ");
  return a;
}

namespace {

nlohmann::json parseWithoutRepeatedKeys(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": cannot read the config file");
  nlohmann::json doc;
  // JSON leaves a key given twice to the reader (nlohmann keeps the last):
  // here it is an error, as one of the two would be dropped unseen.
  struct Open {
    std::set<std::string> keys;
    std::string name;  // the key that holds this object, "" for the top
  };
  // One entry for each object still open, the innermost last, so that the same key in two
  // different objects does not count as repeated.
  std::vector<Open> objects;
  std::string last_key, duplicate;
  auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using E = nlohmann::json::parse_event_t;
    // The key read last is the one whose value this object is; for the top object none has been
    // read yet, which leaves its name empty.
    if (event == E::object_start) objects.push_back({{}, last_key});
    if (event == E::object_end && !objects.empty()) objects.pop_back();
    if (event == E::key) {
      last_key = parsed.get<std::string>();
      // insert().second is false when the set already holds the key. The first repeat is noted and
      // reported after the parse, so a syntax error anywhere in the file is reported before it.
      if (!objects.empty() && !objects.back().keys.insert(last_key).second && duplicate.empty())
        duplicate = "\"" + last_key + "\" appears twice in " +
                    (objects.back().name.empty() ? std::string("the top object") : "\"" + objects.back().name + "\"");
    }
    if (event == E::array_start) last_key.clear();
    // True keeps the value just parsed; false would make the parser drop it from the document.
    return true;
  };
  try {
    doc = nlohmann::json::parse(in, watch);
  } catch (const nlohmann::json::parse_error& e) {
    throw std::runtime_error(path + ": not valid JSON: " + e.what());
  }
  if (!duplicate.empty()) throw std::runtime_error(path + ": the key " + duplicate + "; give each key once");
  return doc;
}

void checkTopKeys(const nlohmann::json& doc, const std::string& at) {
  if (!doc.is_object()) throw std::runtime_error(at + "the file must hold one JSON object");
  for (const auto& [key, value] : doc.items()) {
    if (key == "$schema") continue;
    if (key == "version") {
      // The type is tested first so that get<int>() meets only integers. 1.0 is refused too, since
      // the library holds it as a float. A file without a version passes.
      if (!value.is_number_integer() || value.get<int>() != 1)
        throw std::runtime_error(at + "\"version\" must be 1, the only version of this format");
      continue;
    }
    if (key != "modules")
      throw std::runtime_error(at + "unknown key \"" + key + "\"" +
                               suggest(key, {"$schema", "version", "modules"}, "keys"));
  }
}

Allowance::Kind allowanceKind(const std::string& key, const std::string& where) {
  if (key == "allow-failure") return Allowance::Kind::Failure;
  if (key == "allow-nonfinite") return Allowance::Kind::NonFinite;
  throw std::runtime_error(where + "unknown key \"" + key + "\"" +
                           suggest(key, {"allow-failure", "allow-nonfinite"}, "keys"));
}

void readModuleAllowances(const std::string& module, const nlohmann::json& entry, const std::string& path,
                          std::vector<Allowance>& out) {
  const std::string at = path + ": ";
  const std::string where = at + "module \"" + module + "\": ";
  if (module.empty()) throw std::runtime_error(at + "an empty module name");
  if (!entry.is_object()) throw std::runtime_error(where + "must be an object");
  for (const auto& [key, items] : entry.items()) {
    const Allowance::Kind kind = allowanceKind(key, where);
    if (!items.is_object())
      throw std::runtime_error(where + "\"" + key + "\" must map each " +
                               (kind == Allowance::Kind::Failure ? "check" : "output pin") + " to its reason");
    for (const auto& [subject, reason] : items.items()) {
      const std::string here = where + "\"" + key + "\" \"" + subject + "\": ";
      if (kind == Allowance::Kind::Failure) checkKnown(subject, where + "\"" + key + "\": ");
      // is_string() has to come first, as get<std::string>() throws the library's own error for
      // other types. The search finds nothing both in an empty text and in one of blanks alone.
      if (!reason.is_string() || reason.get<std::string>().find_first_not_of(" \t\n") == std::string::npos)
        throw std::runtime_error(here + "an allowance needs its reason, a non-empty text");
      Allowance a;
      a.kind = kind;
      a.module = module;
      a.subject = subject;
      a.reason = reason.get<std::string>();
      a.source = path;
      out.push_back(a);
    }
  }
}

}  // namespace

std::vector<Allowance> readConfig(const std::string& path) {
  const nlohmann::json doc = parseWithoutRepeatedKeys(path);
  const std::string at = path + ": ";
  checkTopKeys(doc, at);
  std::vector<Allowance> out;
  // Indexing a const document with a key it lacks is undefined, so this test must stay ahead of
  // doc["modules"]. A file without that key is valid and allows nothing.
  if (!doc.contains("modules")) return out;
  const auto& modules = doc["modules"];
  if (!modules.is_object()) throw std::runtime_error(at + "\"modules\" must be an object of module names");
  for (const auto& [module, entry] : modules.items()) readModuleAllowances(module, entry, path, out);
  return out;
}

// Compares the allowances with what the files turned out to hold, so it needs finished reports. It
// returns one message for each misfit instead of throwing, and an empty list when there is none.
std::vector<std::string> unknownAllowances(const std::vector<FileReport>& reports, const ValidateOptions& options) {
  std::vector<std::string> out;
  bool all_loaded = true;
  std::vector<std::string> modules;
  for (const auto& r : reports) {
    all_loaded = all_loaded && r.loaded;
    if (r.loaded && std::find(modules.begin(), modules.end(), r.module_name) == modules.end())
      modules.push_back(r.module_name);
  }
  for (const auto& a : options.allowances) {
    const std::string what = a.source + " " + a.text() + ": ";
    // When several loaded files hold a module of this name, the last one's pins are the ones
    // looked at.
    const FileReport* holder = nullptr;
    for (const auto& r : reports)
      if (r.loaded && r.module_name == a.module) holder = &r;
    if (!holder) {
      // A file that did not load may hold it: its own exit code tells.
      if (all_loaded && !options.subset)
        out.push_back(what + "no file given holds a module \"" + a.module + "\"" +
                      suggest(a.module, modules, "modules"));
      continue;
    }
    // The check name of a Failure allowance was already tested by checkKnown when it was read,
    // which leaves only output labels to compare.
    if (a.kind != Allowance::Kind::NonFinite) continue;
    std::vector<std::string> outputs;
    for (const auto& p : holder->pins)
      if (p.direction == "out" && (p.datatype == "samples" || p.datatype == "float")) outputs.push_back(p.label);
    if (std::find(outputs.begin(), outputs.end(), a.subject) == outputs.end())
      out.push_back(what + "the module \"" + a.module + "\" has no sample or float output \"" + a.subject + "\"" +
                    suggest(a.subject, outputs, "its outputs"));
  }
  return out;
}

namespace {

// The checks that look at output values, where a non-finite allowance acts.
bool looksAtOutputValues(const std::string& check) {
  return check == "hygiene" || check == "constants" || check == "gui";
}

// An allowance may be recorded on the check as a whole or on a single finding. The match is on the
// exact text, so the form allowanceNeed builds must stay equal to what is stored in allowed_by.
bool usedBy(const CheckResult& c, const std::string& allowance) {
  if (c.allowed_by == allowance) return true;
  for (const auto& f : c.findings)
    if (f.allowed_by == allowance) return true;
  return false;
}

}  // namespace

// A non-finite output may show in any check of output values, but only the
// one that holds every input at the largest and smallest values is sure to
// meet it: until that one has run, the allowance is not judged unneeded.
constexpr const char* kHostileValuesCheck = "constants";

// One use in any covered check settles it as Needed. Otherwise it is Unneeded only if a check able
// to prove that has run: for a non-finite allowance, "hygiene" run without a use and "constants"
// skipped gives NotRun, while both run without a use gives Unneeded.
Need allowanceNeed(const Allowance& a, const std::vector<FileReport>& reports) {
  const std::string name = a.source + " " + a.text();
  bool ran = false;
  for (const auto& r : reports) {
    if (!r.loaded || r.module_name != a.module) continue;
    for (const auto& c : r.checks) {
      const bool covers = a.kind == Allowance::Kind::Failure ? c.name == a.subject : looksAtOutputValues(c.name);
      // A skipped check shows nothing either way, so it must not set ran.
      if (!covers || c.status == Status::Skipped) continue;
      if (usedBy(c, name)) return Need::Needed;
      ran = ran || a.kind == Allowance::Kind::Failure || c.name == kHostileValuesCheck;
    }
  }
  return ran ? Need::Unneeded : Need::NotRun;
}

std::vector<std::string> unneededAllowances(const std::vector<FileReport>& reports, const ValidateOptions& options) {
  std::vector<std::string> out;
  for (const auto& a : options.allowances) {
    // NotRun is passed over like Needed: an allowance whose check did not run, or whose module did
    // not load, is not reported as superfluous.
    if (allowanceNeed(a, reports) != Need::Unneeded) continue;
    out.push_back(a.text() + " (" + a.source + "): " +
                  (a.kind == Allowance::Kind::Failure
                       ? "the " + a.subject + " check ran without needing it"
                       : "the checks of output values ran without a NaN, infinity or denormal on \"" + a.subject + "\""));
  }
  return out;
}

}  // namespace validate
