// The probe's reports in a call log, as short lines a test can compare:
// "A 0+10 @1000", "message 10 @1010", "pin 3 status 1 value 0.5 @1000",
// "deferred @1020", "sleep".
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "host/call_log.h"
#include "probe_protocol.h"
#include "plugin_interface/second_interface.h"

namespace sep_test {

// Keeps the order of the log. Records with other opcodes are dropped, so the host queries a
// framework makes along the way do not disturb a comparison.
inline std::vector<std::string> probeTrace(const std::vector<host::CallRecord>& calls) {
  std::vector<std::string> lines;
  for (const host::CallRecord& c : calls) {
    // The probe passes clocks and stamps in the pointer; its low 32 bits are the number.
    const std::string at = " @" + std::to_string(static_cast<uint32_t>(c.ptr));
    switch (c.opcode) {
      case probe::REPORT_PROCESS:
        // Any routine value but 0 prints as B.
        lines.push_back(std::string(c.f == 0.0f ? "A " : "B ") + std::to_string(c.index) + "+" +
                        std::to_string(c.value) + at);
        break;
      case probe::REPORT_MESSAGE:
        lines.push_back("message " + std::to_string(c.index) + at);
        break;
      case probe::REPORT_PIN_CHANGE: {
        char value[32];
        // %g prints 0.5 as "0.5", where std::to_string would give "0.500000".
        std::snprintf(value, sizeof value, "%g", static_cast<double>(c.f));
        lines.push_back("pin " + std::to_string(c.index) + " status " + std::to_string(c.value) +
                        " value " + value + at);
        break;
      }
      case probe::REPORT_DEFERRED:
        lines.push_back("deferred" + at);
        break;
      // Printed without a clock, since this request comes from the framework and not from the
      // probe's own reports.
      case sep::HOST_SLEEP:
        lines.push_back("sleep");
        break;
      case sep::HOST_PIN_VALUE:
        lines.push_back("pin value " + std::to_string(c.index) + " " + std::to_string(c.value));
        break;
      default:
        break;
    }
  }
  return lines;
}

}  // namespace sep_test
