// Every host callback a module made, with the sample clock it came at.
#pragma once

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
  void add(CallRecord record) { m_calls.push_back(std::move(record)); }
  const std::vector<CallRecord>& all() const { return m_calls; }
  std::vector<CallRecord> withOpcode(int32_t opcode, Half half = Half::Dsp) const {
    std::vector<CallRecord> out;
    for (const auto& c : m_calls)
      if (c.opcode == opcode && c.half == half) out.push_back(c);
    return out;
  }
  size_t count(int32_t opcode, Half half = Half::Dsp) const { return withOpcode(opcode, half).size(); }
  void clear() { m_calls.clear(); }

 private:
  std::vector<CallRecord> m_calls;
};

}  // namespace host
