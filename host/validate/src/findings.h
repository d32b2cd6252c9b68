// What one check found: failures and warnings keyed by kind, so that a fault
// repeated in every block is reported once with its count and first place.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "validate/validate.h"

namespace validate {

class Findings {
 public:
  void fail(const std::string& key, const std::string& detail) { add(key, detail, Status::Failed); }
  void warn(const std::string& key, const std::string& detail) { add(key, detail, Status::Warned); }
  // A line for the report that changes no status.
  void note(const std::string& text) { m_notes.push_back(text); }
  bool failed() const;
  size_t count() const { return m_order.size(); }

  // The check's result: the worst status found, a summary and one line per kind.
  CheckResult result(const std::string& name, const std::string& passed_message) const;

 private:
  struct Entry {
    Status status;
    std::string first;
    unsigned long repeats = 0;
  };
  void add(const std::string& key, const std::string& detail, Status status);

  std::map<std::string, Entry> m_entries;
  std::vector<std::string> m_order;
  std::vector<std::string> m_notes;
};

}  // namespace validate
