// The raw layer's scripted host: answers a module's calls from its
// ScriptedAnswers and keeps each call. It uses none of the engine above
// (instances, patches), so the fuzz target builds it alone.
#include "host/raw/raw_host.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "host/answer_table.h"
#include "host/thread_slot.h"
#include "plugin_interface/first_interface_gui.h"
#include "plugin_interface/second_interface.h"

namespace host::raw {
namespace {

struct ScopeTag;
using CurrentScope = ThreadSlot<const CallScope, ScopeTag>;
// Atomic because scopes are kept per thread while this count is shared by all threads.
std::atomic<unsigned long> g_stray{0};

}  // namespace

// Scopes form a stack through m_outer: a nested call hides the outer scope, and the destructor
// brings it back. They must therefore end in reverse order, on the thread that made them.
CallScope::CallScope(Host* host, const void* record, Interface interface, Half half)
    : m_host(host), m_record(record), m_interface(interface), m_half(half), m_outer(CurrentScope::get()) {
  CurrentScope::set(this);
}

CallScope::~CallScope() { CurrentScope::set(m_outer); }

Host::Host(int32_t pins, int32_t block, float rate) : sample_rate(rate), block_size(block) {
  answers.pin_count = pins;
  // Negative counts are taken as zero, as a direct cast to size_t would ask for a huge buffer.
  answers.buffers.assign(static_cast<size_t>(std::max(pins, 0)),
                         std::vector<float>(static_cast<size_t>(std::max(block, 0)), 0.0f));
  // A scripted host is there to show the traffic: its log is on.
  m_calls.enable();
}

void Host::beginBlock(int32_t start) {
  // Keeps buffer_clock + start equal to sample_clock: at clock 1000 with start 16 it is 984.
  // Unsigned wraparound keeps this true near zero.
  answers.buffer_clock = answers.sample_clock - static_cast<uint32_t>(start);
}

void Host::endBlock(int32_t count) {
  answers.sample_clock += static_cast<uint32_t>(count);
  answers.buffer_clock = answers.sample_clock;
}

unsigned long Host::strayCalls() { return g_stray; }

intptr_t SE_CALL Host::callback(void* record, int32_t opcode, int32_t index, int32_t value,
                                void* ptr, float f) {
  const CallScope* scope = CurrentScope::get();
  if (!scope || !scope->host() || (scope->record() && scope->record() != record)) {
    ++g_stray;
    return 0;
  }
  Host& host = *scope->host();
  CallRecord call{scope->half(), opcode, index, value, reinterpret_cast<uintptr_t>(ptr), f,
                  host.answers.sample_clock, {}, record};
  const intptr_t result = host.answer(scope->interface(), scope->half(), call, ptr);
  if (host.keep_calls) host.m_calls.add(std::move(call));
  return result;
}

// The scripted answers, for both halves: the call keeps the texts the
// module passed or was given; what the host of a patch would do about
// statuses, sleep and connections the test scripts itself.
struct Host::Answerer {
  Host& host;
  CallRecord& call;

  int32_t pinCount() const { return host.answers.pin_count; }
  uint32_t sampleClock() const { return host.answers.sample_clock; }
  uint32_t bufferClock() const { return host.answers.buffer_clock; }
  float* pinBuffer(int32_t pin) const {
    auto& buffers = host.answers.buffers;
    return pin < 0 || static_cast<size_t>(pin) >= buffers.size() ? nullptr : buffers[static_cast<size_t>(pin)].data();
  }
  bool isConnected(int32_t) const { return false; }
  void pinStatus(int32_t, int32_t, uint32_t) const {}
  void sleep() const {}
  const HostTimeInfo* timeInfo() const { return host.answers.time_info ? &*host.answers.time_info : nullptr; }
  const std::string* fileName(int32_t) const { return &host.answers.resolved_file_name; }
  void fileNameGiven(const std::string& name) { call.text = name; }
  void sendToGui(const char* bytes, int32_t size) { call.text.assign(bytes, static_cast<size_t>(size)); }
  void addEvent(const SeEvent& event) { host.m_added_events.push_back(event); }
  void processFunctionChanged() const {}

  void addPin(int32_t, int32_t, const char* name) {
    if (name) call.text = name;
  }
  void value(int32_t, void*) const {}
  void setValue(int32_t, int32_t, float) const {}
  void setText(int32_t, const char*) const {}
  const char* text(int32_t) const { return nullptr; }
};

intptr_t Host::answer(Interface interface, Half half, CallRecord& call, void* ptr) {
  const auto& functions = half == Half::Gui ? answers.gui_functions : answers.dsp_functions;
  if (!functions.empty()) {
    const auto found = functions.find(call.opcode);
    if (found != functions.end()) return found->second(call);
  }
  Answerer answerer{*this, call};
  if (half == Half::Gui) return answerGuiCall(answerer, call.opcode, call.index, call.value, ptr, call.f);
  if (interface == Interface::Second)
    return answerDspCall<Interface::Second>(answerer, call.opcode, call.index, call.value, ptr);
  return answerDspCall<Interface::First>(answerer, call.opcode, call.index, call.value, ptr);
}

}  // namespace host::raw
