// The three reports: the table for people, JSON for programs
// (report.schema.json), JUnit XML for CI systems.
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "findings.h"
#include "report_json.h"

namespace validate {

// The kind decides the JSON type, and valueFromJson reads the type back into the kind, so no
// separate tag is stored. The return after the switch covers a kind outside the enumeration.
nlohmann::json valueToJson(const Value& v) {
  switch (v.kind) {
    case Value::Kind::None: return nullptr;
    case Value::Kind::Number: return v.number;
    case Value::Kind::Text: return v.text;
  }
  return nullptr;
}

// Integers count as numbers and become doubles. Null and types that are neither number nor string
// give an empty Value, the counterpart of Kind::None.
Value valueFromJson(const nlohmann::json& j) {
  if (j.is_number()) return Value::of(j.get<double>());
  if (j.is_string()) return Value::text_of(j.get<std::string>());
  return Value{};
}

namespace {

// Optional texts travel as null when empty; textOr turns null back into an empty string, so the
// pair loses nothing.
nlohmann::json orNull(const std::string& s) { return s.empty() ? nlohmann::json(nullptr) : nlohmann::json(s); }
// A missing key, null and a value of another type all read as empty. contains must come first,
// because operator[] on a const json object requires the key to exist.
std::string textOr(const nlohmann::json& j, const char* key) {
  return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

}  // namespace

// Negative pin_index and sample mean "none" in a Finding and become null here. The pin's label
// hangs on the index too: with pin_index -1 the label is written as null, whatever it holds.
nlohmann::json findingToJson(const Finding& f) {
  return {{"status", statusName(f.status)},
          {"kind", f.kind},
          {"message", f.message},
          {"context", orNull(f.context)},
          {"stimulus", orNull(f.stimulus)},
          {"pin", f.pin_index < 0 ? nlohmann::json(nullptr) : nlohmann::json(f.pin)},
          {"pin_index", f.pin_index < 0 ? nlohmann::json(nullptr) : nlohmann::json(f.pin_index)},
          {"gui_pin", f.gui_pin},
          {"sample", f.sample < 0 ? nlohmann::json(nullptr) : nlohmann::json(f.sample)},
          {"expected", valueToJson(f.expected)},
          {"actual", valueToJson(f.actual)},
          {"repeats", f.repeats},
          {"allowed_by", orNull(f.allowed_by)}};
}

// Inverse of findingToJson. Fields read with at() are required and throw when absent, while those
// read with textOr may be missing or null. A null index or sample turns back into -1.
Finding findingFromJson(const nlohmann::json& j) {
  Finding f;
  // Only "warned" gives a warning; any other word counts as a failure, so an unexpected status is
  // not softened.
  f.status = j.at("status").get<std::string>() == "warned" ? Status::Warned : Status::Failed;
  f.kind = j.at("kind").get<std::string>();
  f.message = j.at("message").get<std::string>();
  f.context = textOr(j, "context");
  f.stimulus = textOr(j, "stimulus");
  f.pin = textOr(j, "pin");
  f.pin_index = j.at("pin_index").is_number() ? j["pin_index"].get<int32_t>() : -1;
  f.gui_pin = j.at("gui_pin").get<bool>();
  f.sample = j.at("sample").is_number() ? j["sample"].get<int64_t>() : -1;
  f.expected = valueFromJson(j.at("expected"));
  f.actual = valueFromJson(j.at("actual"));
  f.repeats = j.at("repeats").get<unsigned long>();
  f.allowed_by = textOr(j, "allowed_by");
  return f;
}

// Findings are converted one by one; notes and details go out as plain arrays of strings. A forked
// check's result passes through this form, so a field added here needs its reader in
// resultFromJson.
nlohmann::json resultToJson(const CheckResult& r) {
  nlohmann::json findings = nlohmann::json::array();
  for (const auto& f : r.findings) findings.push_back(findingToJson(f));
  return {{"name", r.name},
          {"status", statusName(r.status)},
          {"message", r.message},
          {"seconds", r.seconds},
          {"renders", r.renders},
          {"silent_renders", r.silent_renders},
          {"reproduce", orNull(r.reproduce)},
          {"allowed_by", orNull(r.allowed_by)},
          {"findings", findings},
          {"notes", r.notes},
          {"details", r.details}};
}

// Inverse of resultToJson. A missing required field throws, whereas the two render counters fall
// back to 0.
CheckResult resultFromJson(const nlohmann::json& j) {
  CheckResult r;
  r.name = j.at("name").get<std::string>();
  const std::string status = j.at("status").get<std::string>();
  // The words must stay those that statusName writes. A word outside the first three ends as
  // Skipped, unlike in findingFromJson, where the fallback is a failure.
  r.status = status == "passed"   ? Status::Passed
             : status == "warned" ? Status::Warned
             : status == "failed" ? Status::Failed
                                  : Status::Skipped;
  r.message = j.at("message").get<std::string>();
  r.seconds = j.at("seconds").get<double>();
  r.renders = j.value("renders", 0);
  r.silent_renders = j.value("silent_renders", 0);
  r.reproduce = textOr(j, "reproduce");
  r.allowed_by = textOr(j, "allowed_by");
  for (const auto& f : j.at("findings")) r.findings.push_back(findingFromJson(f));
  r.notes = j.at("notes").get<std::vector<std::string>>();
  r.details = j.at("details").get<std::vector<std::string>>();
  return r;
}

namespace {

// Chooses the hint by where the seed came from. The default and a drawn seed have their own
// wording; every other source gets the plain advice to rerun with the same number.
std::string seedLine(const ValidateOptions& o) {
  std::ostringstream s;
  s << "seed " << o.seed;
  if (o.seed_source == "default")
    s << " (the default; --seed N for another, --random-seed for a fresh one)";
  else if (o.seed_source == "--random-seed")
    s << " (drawn by --random-seed; rerun with --seed " << o.seed << ")";
  else
    s << " (rerun with --seed " << o.seed << ")";
  return s.str();
}

// Tally for the closing summary, shared by the table and the JSON report. printJunit keeps its own
// counters, since it also separates errors from failures.
struct Counts {
  unsigned passed = 0, warned = 0, failed = 0, skipped = 0;
  void add(Status s) {
    switch (s) {
      case Status::Passed: ++passed; break;
      case Status::Warned: ++warned; break;
      case Status::Failed: ++failed; break;
      case Status::Skipped: ++skipped; break;
    }
  }
};

}  // namespace

// Prints a header, one section per file, the allowances that went unneeded and a summary line. The
// totals are gathered while the rows are printed, which is why the summary comes last.
void printTable(std::ostream& out, const std::vector<FileReport>& reports, const ValidateOptions& options) {
  out << "plugval " << version() << ", strictness " << options.strictness << ", " << seedLine(options) << "\n";
  if (!options.allowances.empty()) {
    unsigned from_config = 0;
    // The comparison adds 1 or 0, counting the allowances whose source is the config file itself.
    for (const auto& a : options.allowances) from_config += a.source == options.config_path;
    out << "allowances: " << options.allowances.size();
    if (!options.config_path.empty()) out << " (" << from_config << " from " << options.config_path << ")";
    out << "\n";
  }
  Counts counts;
  for (const auto& r : reports) {
    out << "\n" << r.path;
    if (!r.module_name.empty()) out << "  \"" << r.module_name << "\", " << r.interface << " interface";
    out << "\n";
    for (const auto& c : r.checks) {
      // Counting comes before the only_failed filter, so the summary still covers the checks whose
      // rows are hidden.
      counts.add(c.status);
      if (options.only_failed && c.status != Status::Failed) continue;
      char line[64];
      // Only the fixed columns go through the buffer, and snprintf cuts whatever exceeds it. With
      // a name of up to 12 and a status of up to 8 characters the columns take 33. The message, of
      // unknown length, is streamed separately so that it is not cut.
      std::snprintf(line, sizeof line, "  %-12s %-8s %6.2fs  ", c.name.c_str(),
                    c.status == Status::Failed ? "FAILED" : statusName(c.status), c.seconds);
      out << line << c.message << "\n";
      if (c.status == Status::Failed || c.status == Status::Warned)
        for (const auto& d : c.details) out << "        " << d << "\n";
      // At strictness 1 the pin list hangs below the row of the load check, so it vanishes when
      // only failures are shown.
      if (c.name == "load" && options.strictness == 1 && !options.only_failed)
        for (const auto& p : r.pins) {
          char pin[96];
          std::snprintf(pin, sizeof pin, "        %s pin %-3d %-4s %-8s ", p.gui ? "GUI" : "   ", p.index,
                        p.direction.c_str(), p.datatype.c_str());
          out << pin << "\"" << p.label << "\"\n";
        }
    }
  }
  const auto unneeded = unneededAllowances(reports, options);
  if (!unneeded.empty()) {
    out << "\nallowances nothing needed in this run" << (options.strict_config ? " (an error with --strict-config)" : "")
        << ":\n";
    for (const auto& line : unneeded) out << "  " << line << "\n";
  }
  out << "\n" << reports.size() << " file(s): " << counts.passed << " passed, " << counts.warned << " warned, "
      << counts.failed << " failed, " << counts.skipped << " skipped\n";
}

// Builds the whole document in memory and writes it at the end in one go. Under only_failed a file
// without failures still appears, with an empty checks array, and the summary counts the hidden
// checks as well.
void printJson(std::ostream& out, const std::vector<FileReport>& reports, const ValidateOptions& options) {
  nlohmann::json files = nlohmann::json::array();
  Counts counts;
  for (const auto& r : reports) {
    nlohmann::json checks = nlohmann::json::array();
    for (const auto& c : r.checks) {
      counts.add(c.status);
      if (options.only_failed && c.status != Status::Failed) continue;
      nlohmann::json j = resultToJson(c);
      // Adds what findingToJson leaves out, so that a finding can be read on its own without its
      // enclosing check and file. It works on the copy in j; the result in reports stays as it
      // was.
      for (auto& f : j["findings"]) {
        f["check"] = c.name;
        f["module"] = orNull(r.module_name);
        f["reproduce"] = orNull(c.reproduce);
      }
      checks.push_back(j);
    }
    nlohmann::json pins = nlohmann::json::array();
    for (const auto& p : r.pins)
      pins.push_back({{"index", p.index}, {"label", p.label}, {"direction", p.direction},
                      {"datatype", p.datatype}, {"gui", p.gui}});
    files.push_back({{"path", r.path},
                     {"module", orNull(r.module_name)},
                     {"interface", orNull(r.interface)},
                     {"loaded", r.loaded},
                     {"gui_half", r.has_gui},
                     {"failed", r.failed()},
                     {"pins", pins},
                     {"checks", checks}});
  }
  nlohmann::json allowances = nlohmann::json::array();
  // The kind also picks the key for the subject: "check" for an allowed failure, "pin" for an
  // allowed non-finite value. needed has three states: true, false, and null when the run could
  // not tell because the matter was not run. The lambda names json as its return type because its
  // branches return both bool and nullptr.
  for (const auto& a : options.allowances)
    allowances.push_back({{"kind", a.kind == Allowance::Kind::Failure ? "failure" : "nonfinite"},
                          {"module", a.module},
                          {a.kind == Allowance::Kind::Failure ? "check" : "pin", a.subject},
                          {"reason", orNull(a.reason)},
                          {"source", a.source},
                          {"needed", [&]() -> nlohmann::json {
                             switch (allowanceNeed(a, reports)) {
                               case Need::Needed: return true;
                               case Need::Unneeded: return false;
                               case Need::NotRun: return nullptr;
                             }
                             return nullptr;
                           }()}});
  const int code = exitCodeFor(reports, options);
  nlohmann::json doc = {
      {"schema_version", kReportSchemaVersion},
      {"tool", {{"name", "plugval"}, {"version", version()}}},
      {"seed", options.seed},
      {"seed_source", options.seed_source},
      {"strictness", options.strictness},
      {"config", orNull(options.config_path)},
      {"allowances", allowances},
      {"files", files},
      {"summary",
       {{"files", reports.size()},
        {"passed", counts.passed},
        {"warned", counts.warned},
        {"failed", counts.failed},
        {"skipped", counts.skipped},
        {"exit_code", code}}}};
  out << doc.dump(2) << "\n";
}

namespace {

// The build that wrote the report, in every JUnit class name, so that a
// dashboard merging the Linux and the Windows runs keeps them apart.
#if defined(_WIN32)
constexpr const char* kJUnitTarget = "win32";
#else
constexpr const char* kJUnitTarget = "linux32";
#endif

// Escapes text for attributes and element bodies alike. Working character by character means that
// the ampersands it inserts are not escaped again. The loop variable is unsigned so that bytes
// from 0x80 up, as in UTF-8 text, do not turn negative and fall under the control character test.
std::string xml(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // XML 1.0 allows no control characters but tab and line ends.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
          out += "?";
        else
          out += static_cast<char>(c);
    }
  }
  return out;
}

// Fixed notation with three decimals, so 1.5 becomes "1.500" and tiny durations never appear in
// exponent form.
std::string seconds(double s) {
  std::ostringstream o;
  o << std::fixed << std::setprecision(3) << s;
  return o.str();
}

// One detail per line, each ended by a newline; empty without details. The caller escapes the
// result.
std::string body(const CheckResult& c) {
  std::string text;
  for (const auto& d : c.details) text += d + "\n";
  return text;
}

}  // namespace

// Walks the reports twice, because the totals are attributes of the root element and must be known
// before the first suite is written. only_failed is not consulted: every check becomes a test
// case.
void printJunit(std::ostream& out, const std::vector<FileReport>& reports, const ValidateOptions& options) {
  unsigned tests = 0, failures = 0, errors = 0, skipped = 0;
  double total = 0.0;
  for (const auto& r : reports)
    for (const auto& c : r.checks) {
      ++tests;
      total += c.seconds;
      if (c.status == Status::Skipped) ++skipped;
      // A failed load check of a file that did not load is an error; other failures are failures.
      // A file with that one error and three skipped checks counts as 4 tests, 0 failures, 1
      // error, 3 skipped. The same test stands in the suite's loop and in the choice of tag below,
      // and the three must agree or the attributes contradict the elements.
      if (c.status == Status::Failed) (!r.loaded && c.name == "load" ? errors : failures) += 1;
    }
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out << "<testsuites name=\"plugval\" tests=\"" << tests << "\" failures=\"" << failures << "\" errors=\""
      << errors << "\" skipped=\"" << skipped << "\" time=\"" << seconds(total) << "\">\n";
  for (const auto& r : reports) {
    // A module that never gave its name is listed under its path, so the suite name does not come
    // out empty on that account.
    const std::string suite = r.module_name.empty() ? r.path : r.module_name;
    unsigned t = 0, fl = 0, er = 0, sk = 0;
    double time = 0.0;
    for (const auto& c : r.checks) {
      ++t;
      time += c.seconds;
      if (c.status == Status::Skipped) ++sk;
      if (c.status == Status::Failed) (!r.loaded && c.name == "load" ? er : fl) += 1;
    }
    out << "  <testsuite name=\"" << xml(suite) << "\" file=\"" << xml(r.path) << "\" tests=\"" << t
        << "\" failures=\"" << fl << "\" errors=\"" << er << "\" skipped=\"" << sk << "\" time=\""
        << seconds(time) << "\">\n";
    out << "    <properties>\n"
        << "      <property name=\"plugval\" value=\"" << xml(version()) << "\"/>\n"
        << "      <property name=\"seed\" value=\"" << options.seed << "\"/>\n"
        << "      <property name=\"strictness\" value=\"" << options.strictness << "\"/>\n"
        << "      <property name=\"interface\" value=\"" << xml(r.interface) << "\"/>\n"
        << "    </properties>\n";
    for (const auto& c : r.checks) {
      out << "    <testcase classname=\"plugval." << kJUnitTarget << "." << xml(suite) << "\" name=\"" << xml(c.name) << "\" file=\""
          << xml(r.path) << "\" time=\"" << seconds(c.seconds) << "\"";
      if (c.status == Status::Passed) {
        out << "/>\n";
        continue;
      }
      out << ">\n";
      if (c.status == Status::Skipped) {
        out << "      <skipped message=\"" << xml(c.message) << "\"/>\n";
      } else if (c.status == Status::Failed) {
        const char* tag = !r.loaded && c.name == "load" ? "error" : "failure";
        // The type is the kind of the first finding, or the check's name if it failed without
        // findings.
        const std::string type = c.findings.empty() ? c.name : c.findings.front().kind;
        out << "      <" << tag << " message=\"" << xml(c.message) << "\" type=\"" << xml(type) << "\">"
            << xml(body(c)) << "</" << tag << ">\n";
      } else {
        // Only warned checks reach this branch. They carry their text as output and enter neither
        // the failure nor the error count, so they read as passed tests with a remark.
        out << "      <system-out>" << xml("warned: " + c.message + "\n" + body(c)) << "</system-out>\n";
      }
      out << "    </testcase>\n";
    }
    out << "  </testsuite>\n";
  }
  out << "</testsuites>\n";
}

}  // namespace validate
