// What one check found: failures and warnings keyed by kind, so that a fault
// repeated in every block is reported once with its count and first place.
// Each finding carries its fields (pin, sample, expected, actual) beside its
// sentence: f.fail(key, text).pin(...).sample(...).expected(...).actual(...).
#pragma once

#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "validate/validate.h"

namespace validate {

// Fills in the fields of the finding just added; a repeat of a kind already
// found fills a scratch copy that is dropped.
class FindingRef {
 public:
  explicit FindingRef(Finding* finding) : m_finding(finding) {}
  FindingRef& pin(int32_t index, const std::string& label, bool gui = false) {
    m_finding->pin_index = index;
    m_finding->pin = label;
    m_finding->gui_pin = gui;
    return *this;
  }
  FindingRef& sample(int64_t clock) {
    m_finding->sample = clock;
    return *this;
  }
  FindingRef& expected(Value v) {
    m_finding->expected = std::move(v);
    return *this;
  }
  template <typename T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
  FindingRef& expected(T v) {
    return expected(Value::of(static_cast<double>(v)));
  }
  FindingRef& expected(const char* text) { return expected(Value::text_of(text)); }
  FindingRef& expected(const std::string& text) { return expected(Value::text_of(text)); }
  FindingRef& actual(Value v) {
    m_finding->actual = std::move(v);
    return *this;
  }
  template <typename T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
  FindingRef& actual(T v) {
    return actual(Value::of(static_cast<double>(v)));
  }
  FindingRef& actual(const char* text) { return actual(Value::text_of(text)); }
  FindingRef& actual(const std::string& text) { return actual(Value::text_of(text)); }
  FindingRef& context(const std::string& text) {
    m_finding->context = text;
    return *this;
  }
  FindingRef& stimulus(const std::string& text) {
    m_finding->stimulus = text;
    return *this;
  }
  FindingRef& allowedBy(const std::string& text) {
    m_finding->allowed_by = text;
    return *this;
  }

 private:
  Finding* m_finding;
};

class Findings {
 public:
  // key: "kind" or "kind:what", one entry per key; the kind is what precedes
  // the first colon.
  FindingRef fail(const std::string& key, const std::string& message) {
    return add(key, message, Status::Failed);
  }
  FindingRef warn(const std::string& key, const std::string& message) {
    return add(key, message, Status::Warned);
  }
  // A line for the report that changes no status.
  void note(const std::string& text) { m_notes.push_back(text); }
  // A render the check made; silent when every output held one value.
  void noteRender(bool silent) {
    ++m_renders;
    m_silent += silent;
  }
  bool failed() const;
  size_t count() const { return m_order.size(); }

  // The check's result: the worst status found, a summary and one finding a kind.
  CheckResult result(const std::string& name, const std::string& passed_message) const;

 private:
  FindingRef add(const std::string& key, const std::string& message, Status status);

  std::map<std::string, Finding> m_entries;
  std::vector<std::string> m_order;
  std::vector<std::string> m_notes;
  int m_renders = 0, m_silent = 0;
  Finding m_scratch;
};

// The report's lines of a finding: "FAIL message (and N more like it)", then
// its stimulus.
std::vector<std::string> findingLines(const Finding& f);
// A result's details from its findings, notes and reproduction command.
void fillDetails(CheckResult& r);

}  // namespace validate
