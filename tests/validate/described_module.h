// A module that copies "In" to "Out", streaming, and describes the pins of
// a table after them: each fixture gives the table (its description's
// fault) and may override the dispatcher.
#pragma once

#include "fixture_exports.h"
#include "se_sdk2/SEModule_base.h"

namespace described {

struct PinRow {
  int32_t direction;
  int32_t datatype;
  const char* name;
  const char* default_value;
  const char* datatype_extra;
  int32_t flags;
};

// The fixture's own pins after "In" (pin 0) and "Out" (pin 1).
extern const PinRow kExtraPins[];
extern const int32_t kExtraPinCount;

class Module : public SEModule_base {
 public:
  Module(HostCallback host, int32_t host_handle) : SEModule_base(host, host_handle, 0xFA017ED2) {}

  bool getPinProperties(int32_t index, SEPinProperties* p) override {
    if (index == 0 || index == 1) {
      p->variable_ptr = index == 0 ? static_cast<void*>(&m_in) : static_cast<void*>(&m_out);
      p->direction = index == 0 ? DR_IN : DR_OUT;
      p->datatype = DT_FSAMPLE;
      p->name = index == 0 ? "In" : "Out";
      p->default_value = index == 0 ? "0" : nullptr;
      return true;
    }
    if (index < 2 || index >= 2 + kExtraPinCount) return false;
    const PinRow& row = kExtraPins[index - 2];
    p->variable_ptr = index - 2 < kMaxExtraPins ? &m_extra[index - 2] : nullptr;
    p->direction = row.direction;
    p->datatype = row.datatype;
    p->name = row.name;
    p->default_value = row.default_value;
    p->datatype_extra = row.datatype_extra;
    p->flags = row.flags;
    return true;
  }

  void open() override {
    SEModule_base::open();
    m_out_pin = getPin(1);
    setProcessFunction(processRoutine<&Module::process>());
  }

  void onPinStatusChange(SEPin* pin) override {
    if (pin->getIndex() == 0) m_out_pin->transmitStatus(SampleClock(), PS_STREAMING);
  }

  void process(int32_t start, int32_t count) {
    for (int32_t k = start; k < start + count; ++k) m_out[k] = m_in[k];
  }

  static constexpr int32_t kMaxExtraPins = 8;
  float* m_in = nullptr;       // buffer of "In"
  float* m_out = nullptr;      // buffer of "Out"
  SEPin* m_out_pin = nullptr;  // transmits the output's status
  // The table's pins' variables, 32 bits each (a choice, a bool, a float, a
  // buffer or text address).
  alignas(4) uint32_t m_extra[kMaxExtraPins] = {};
};

}  // namespace described

