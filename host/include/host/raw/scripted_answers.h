// What a scripted host answers, set by the test call by call: the pin
// count, the clocks, the pin buffers, the transport and the resolved file
// name, and for any opcode a function that answers instead.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/call_log.h"
#include "plugin_interface/host_time_info.h"

namespace host::raw {

// Answers one call: the call as the log will keep it (the function may set
// its text); the pointer the module passed is call.ptr.
using AnswerFunction = std::function<intptr_t(CallRecord& call)>;

struct ScriptedAnswers {
  int32_t pin_count = 0;                    // HOST_PIN_COUNT
  uint32_t sample_clock = 0;                // HOST_SAMPLE_CLOCK
  uint32_t buffer_clock = 0;                // HOST_BUFFER_CLOCK: clock of element 0
  std::vector<std::vector<float>> buffers;  // HOST_PIN_BUFFER by pin; null past the last
  std::optional<HostTimeInfo> time_info;    // HOST_TIME_INFO; null when empty
  std::string resolved_file_name;           // HOST_RESOLVE_FILENAME, cut to the capacity

  // The function answers the opcode from the DSP half (or the
  // second-interface module) instead of the fields above.
  void answer(int32_t opcode, AnswerFunction function) {
    dsp_functions[opcode] = std::move(function);
  }
  // The same for the GUI half's opcodes (a table of their own).
  void answerGui(int32_t opcode, AnswerFunction function) {
    gui_functions[opcode] = std::move(function);
  }

  std::map<int32_t, AnswerFunction> dsp_functions;
  std::map<int32_t, AnswerFunction> gui_functions;
};

}  // namespace host::raw
