#include "findings.h"

namespace validate {

void Findings::add(const std::string& key, const std::string& detail, Status status) {
  auto it = m_entries.find(key);
  if (it == m_entries.end()) {
    m_entries.emplace(key, Entry{status, detail, 0});
    m_order.push_back(key);
    return;
  }
  ++it->second.repeats;
  if (status == Status::Failed) it->second.status = Status::Failed;
}

bool Findings::failed() const {
  for (const auto& [key, entry] : m_entries)
    if (entry.status == Status::Failed) return true;
  return false;
}

CheckResult Findings::result(const std::string& name, const std::string& passed_message) const {
  CheckResult r;
  r.name = name;
  unsigned failures = 0, warnings = 0;
  for (const auto& key : m_order) {
    const Entry& e = m_entries.at(key);
    (e.status == Status::Failed ? failures : warnings) += 1;
    std::string line = (e.status == Status::Failed ? "FAIL " : "warn ") + e.first;
    if (e.repeats) line += " (and " + std::to_string(e.repeats) + " more like it)";
    r.details.push_back(line);
  }
  r.details.insert(r.details.end(), m_notes.begin(), m_notes.end());
  if (failures) {
    r.status = Status::Failed;
    for (const auto& key : m_order)
      if (m_entries.at(key).status == Status::Failed) {
        r.message = m_entries.at(key).first;
        break;
      }
    if (failures + warnings > 1)
      r.message += " [+" + std::to_string(failures + warnings - 1) + " more]";
  } else if (warnings) {
    r.status = Status::Warned;
    r.message = m_entries.at(m_order.front()).first;
    if (warnings > 1) r.message += " [+" + std::to_string(warnings - 1) + " more]";
  } else {
    r.status = Status::Passed;
    r.message = passed_message;
  }
  return r;
}

}  // namespace validate
