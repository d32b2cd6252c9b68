// The host library's low layer: a host that a test, a benchmark or the fuzz
// target scripts call by call. It answers from its ScriptedAnswers, keeps
// every callback as a CallRecord, and serves any number of halves
// (first_interface_halves.h, second_interface_module.h), which call the
// records' entries straight. Plain C++ on the interfaces' headers, nothing
// loaded or thrown: the fuzz target builds these sources into itself.
#pragma once

#include <cstdint>
#include <vector>

#include "host/call_log.h"
#include "host/plugin_file.h"
#include "host/raw/scripted_answers.h"
#include "plugin_interface/first_interface.h"

namespace host::raw {

class Host {
 public:
  // pin_count pins, each with a zeroed buffer of block_size samples; the
  // rate and block size are what DspRecord::open tells a module.
  explicit Host(int32_t pin_count = 0, int32_t block_size = 64, float sample_rate = 44100.0f);
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  ScriptedAnswers answers;
  float sample_rate;
  int32_t block_size;
  bool keep_calls = true;  // false: calls are answered, not kept

  std::vector<float>& buffer(int32_t pin) { return answers.buffers.at(static_cast<size_t>(pin)); }
  CallLog& calls() { return m_calls; }
  // Copies of the events a first-interface module handed to HOST_ADD_EVENT.
  const std::vector<SeEvent>& addedEvents() const { return m_added_events; }

  // A block of [start, start + count): element 0 of every buffer is at the
  // sample clock less start; after it the clock and the buffers move on.
  void beginBlock(int32_t start);
  void endBlock(int32_t count);

  // The callback every half of this layer hands its module. It answers for
  // the half being called (CallScope) when the record passed is that half's.
  static intptr_t SE_CALL callback(void* record, int32_t opcode, int32_t index, int32_t value,
                                   void* ptr, float f);
  // Calls with no call into a half under way, or with another record than
  // that half's: answered 0 and not kept.
  static unsigned long strayCalls();

 private:
  struct Answerer;  // what answer_table.h asks of a host
  intptr_t answer(Interface interface, Half half, CallRecord& call, void* ptr);

  CallLog m_calls;
  std::vector<SeEvent> m_added_events;
};

// Set around every call into a module: which host answers, for which record
// (null while the half is being made: its address is not known yet). The
// callback finds it without a look-up; scopes nest.
class CallScope {
 public:
  CallScope(Host* host, const void* record, Interface interface, Half half);
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

  Host* host() const { return m_host; }
  const void* record() const { return m_record; }
  Interface interface() const { return m_interface; }
  Half half() const { return m_half; }

 private:
  Host* m_host;
  const void* m_record;
  Interface m_interface;
  Half m_half;
  const CallScope* m_outer;
};

}  // namespace host::raw
