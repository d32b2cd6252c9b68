/*
 * Collects a check's findings, one entry per key, and turns them into its CheckResult. add stores
 * the first finding of a key and counts the later ones; result copies the entries in order of
 * first appearance, chooses the status and summary message, and has fillDetails flatten findings
 * and notes into report lines.
 */
#include "findings.h"

#include <cmath>
#include <sstream>

namespace validate {

Value Value::of(double v) {
  Value out;
  // NaN and the infinities become text, so str gives fixed words for them instead of whatever the
  // stream prints.
  if (std::isnan(v)) return text_of("NaN");
  if (std::isinf(v)) return text_of(v > 0 ? "+infinity" : "-infinity");
  out.kind = Kind::Number;
  out.number = v;
  return out;
}

Value Value::text_of(std::string t) {
  Value out;
  out.kind = Kind::Text;
  out.text = std::move(t);
  return out;
}

std::string Value::str() const {
  if (kind == Kind::Text) return text;
  if (kind == Kind::None) return "";
  std::ostringstream s;
  s << number;
  return s.str();
}

FindingRef Findings::add(const std::string& key, const std::string& message, Status status) {
  auto it = m_entries.find(key);
  if (it == m_entries.end()) {
    Finding f;
    f.status = status;
    // "label:pin 3" gives the kind "label"; without a colon, find returns npos and substr takes
    // the whole key.
    f.kind = key.substr(0, key.find(':'));
    f.message = message;
    // Map nodes do not move, so the pointer in the returned FindingRef stays valid when later keys
    // are added.
    it = m_entries.emplace(key, std::move(f)).first;
    m_order.push_back(key);
    return FindingRef(&it->second);
  }
  ++it->second.repeats;
  // A repeat can raise a warning to a failure but cannot lower a failure; the first message and
  // fields stay.
  if (status == Status::Failed) it->second.status = Status::Failed;
  m_scratch = Finding{};
  return FindingRef(&m_scratch);
}

bool Findings::failed() const {
  for (const auto& [key, entry] : m_entries)
    if (entry.status == Status::Failed) return true;
  return false;
}

std::vector<std::string> findingLines(const Finding& f) {
  std::vector<std::string> lines;
  std::string line = (f.status == Status::Failed ? "FAIL " : "warn ") + f.message;
  if (f.repeats) line += " (and " + std::to_string(f.repeats) + " more like it)";
  lines.push_back(line);
  if (!f.stimulus.empty()) lines.push_back("     stimulus: " + f.stimulus);
  return lines;
}

void fillDetails(CheckResult& r) {
  // Cleared first so that calling this again on the same result rebuilds the lines instead of
  // adding them twice.
  r.details.clear();
  for (const auto& f : r.findings)
    for (auto& line : findingLines(f)) r.details.push_back(std::move(line));
  r.details.insert(r.details.end(), r.notes.begin(), r.notes.end());
  if (!r.reproduce.empty()) r.details.push_back("reproduce: " + r.reproduce);
}

CheckResult Findings::result(const std::string& name, const std::string& passed_message) const {
  CheckResult r;
  r.name = name;
  unsigned failures = 0, warnings = 0;
  for (const auto& key : m_order) {
    const Finding& e = m_entries.at(key);
    (e.status == Status::Failed ? failures : warnings) += 1;
    r.findings.push_back(e);
  }
  r.notes = m_notes;
  if (failures) {
    r.status = Status::Failed;
    // The summary is the first failure, even when a warning came before it. Two failures and one
    // warning end in "[+2 more]".
    for (const auto& key : m_order)
      if (m_entries.at(key).status == Status::Failed) {
        r.message = m_entries.at(key).message;
        break;
      }
    if (failures + warnings > 1)
      r.message += " [+" + std::to_string(failures + warnings - 1) + " more]";
  } else if (warnings) {
    r.status = Status::Warned;
    r.message = m_entries.at(m_order.front()).message;
    if (warnings > 1) r.message += " [+" + std::to_string(warnings - 1) + " more]";
  } else {
    r.status = Status::Passed;
    r.message = passed_message;
  }
  r.renders = m_renders;
  r.silent_renders = m_silent;
  if (m_renders)
    r.message += "; " + std::to_string(m_silent) + " of " + std::to_string(m_renders) + " renders silent";
  fillDetails(r);
  return r;
}

}  // namespace validate
