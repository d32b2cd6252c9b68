// A two-pin module ("Signal In" -> "Out") whose process routine is the fault
// under test; each faulty plug-in defines Faulty::process and its name.
#pragma once

#include "fixture_exports.h"
#include "se_sdk2/SEModule_base.h"

namespace faulty {

// Supplies everything a faulty plug-in shares, leaving announce and process to the source file
// that includes it. The host gets the module through the exported makeModule; getPinProperties
// ties the two pins to the buffer pointers, and open then looks up the output pin and installs
// process. From then on a status change on the input leads to announce. Since both routines are
// members of one class, a binary can hold only one such plug-in.
enum Pin : int32_t { PIN_IN = 0, PIN_OUT = 1 };

class Faulty : public SEModule_base {
 public:
  Faulty(HostCallback host, int32_t host_handle) : SEModule_base(host, host_handle, 0xFA017ED0) {}

  bool getPinProperties(int32_t index, SEPinProperties* p) override {
    switch (index) {
      case PIN_IN:
        // The address of the pointer member is handed over, not a buffer; m_in stays null until it
        // is filled through that address.
        p->variable_ptr = &m_in;
        p->direction = DR_IN;
        p->datatype = DT_FSAMPLE;
        p->name = "Signal In";
        p->default_value = "0";
        return true;
      case PIN_OUT:
        p->variable_ptr = &m_out;
        p->direction = DR_OUT;
        p->datatype = DT_FSAMPLE;
        p->name = "Out";
        return true;
      default:
        return false;
    }
  }

  void open() override {
    SEModule_base::open();
    // Fetched after the base class has opened; until then m_out_pin is null.
    m_out_pin = getPin(PIN_OUT);
    setProcessFunction(processRoutine<&Faulty::process>());
  }

  // The output streams whatever the input does.
  void onPinStatusChange(SEPin* pin) override {
    // Statuses on the output pin are ignored, and so is one that comes before open has set
    // m_out_pin, which announce calls through.
    if (pin->getIndex() == PIN_IN && m_out_pin) announce();
  }

  void announce();
  void process(int32_t start, int32_t count);

  float* m_in = nullptr;       // buffer of "Signal In"
  float* m_out = nullptr;      // buffer of "Out"
  SEPin* m_out_pin = nullptr;  // transmits the output's status
  // Advances only where a plug-in's process increments it.
  uint32_t m_clock = 0;        // samples processed
};

}  // namespace faulty

#define FAULTY_EXPORTS(NAME) FIXTURE_EXPORTS(NAME, faulty::Faulty)
