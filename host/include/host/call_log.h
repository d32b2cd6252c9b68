// Every host callback a module made, with the sample clock it came at. The
// log is off unless a test turns it on, and holds at most its limit: when
// full it drops its older half, so a long render cannot grow it without end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

enum class Half { Dsp, Gui };

struct CallRecord {
  Half half;
  int32_t opcode;
  int32_t index;
  int32_t value;
  uintptr_t ptr;
  float f;
  uint32_t clock;     // the instance's sample clock when the call came
  std::string text;   // name of HOST_GUI_ADD_PIN, bytes of HOST_SEND_TO_GUI
  const void* record = nullptr;  // the record the module passed (kept by host/raw)
};

class CallLog {
 public:
  static constexpr size_t kDefaultLimit = size_t{1} << 20;

  bool enabled() const { return m_enabled; }
  void enable(size_t limit = kDefaultLimit) {
    m_enabled = true;
    m_limit = limit < 2 ? 2 : limit;
  }
  void disable() { m_enabled = false; }

  void add(CallRecord record) {
    if (!m_enabled) return;
    if (m_calls.size() >= m_limit) {
      const size_t drop = m_calls.size() / 2;
      m_calls.erase(m_calls.begin(), m_calls.begin() + static_cast<std::ptrdiff_t>(drop));
      m_dropped += drop;
    }
    m_calls.push_back(std::move(record));
  }
  const std::vector<CallRecord>& all() const { return m_calls; }
  std::vector<CallRecord> withOpcode(int32_t opcode, Half half = Half::Dsp) const {
    std::vector<CallRecord> out;
    for (const auto& c : m_calls)
      if (c.opcode == opcode && c.half == half) out.push_back(c);
    return out;
  }
  size_t count(int32_t opcode, Half half = Half::Dsp) const {
    size_t n = 0;
    for (const auto& c : m_calls) n += c.opcode == opcode && c.half == half;
    return n;
  }
  // Records dropped to keep within the limit.
  size_t dropped() const { return m_dropped; }
  void clear() { m_calls.clear(); }

 private:
  bool m_enabled = false;
  size_t m_limit = kDefaultLimit;
  size_t m_dropped = 0;
  std::vector<CallRecord> m_calls;
};

}  // namespace host
