// The raw layer's scripted host: answers a module's calls from its
// ScriptedAnswers and keeps each call. It uses none of the engine above
// (instances, patches), so the fuzz target builds it alone.
#include "host/raw/raw_host.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "host/thread_slot.h"
#include "plugin_interface/first_interface_gui.h"
#include "plugin_interface/second_interface.h"

namespace host::raw {
namespace {

// The host opcodes both interfaces' tables share, answered alike.
constexpr bool same(int32_t a, int32_t b) { return a == b; }
static_assert(same(sep::HOST_PIN_COUNT, HOST_PIN_COUNT) &&
                  same(sep::HOST_SAMPLE_CLOCK, HOST_SAMPLE_CLOCK) &&
                  same(sep::HOST_BUFFER_CLOCK, HOST_BUFFER_CLOCK) &&
                  same(sep::HOST_PIN_BUFFER, HOST_PIN_BUFFER),
              "the interfaces' shared host opcodes");

struct ScopeTag;
using CurrentScope = ThreadSlot<const CallScope, ScopeTag>;
std::atomic<unsigned long> g_stray{0};

}  // namespace

CallScope::CallScope(Host* host, const void* record, Interface interface, Half half)
    : m_host(host), m_record(record), m_interface(interface), m_half(half), m_outer(CurrentScope::get()) {
  CurrentScope::set(this);
}

CallScope::~CallScope() { CurrentScope::set(m_outer); }

Host::Host(int32_t pins, int32_t block, float rate) : sample_rate(rate), block_size(block) {
  answers.pin_count = pins;
  answers.buffers.assign(static_cast<size_t>(std::max(pins, 0)),
                         std::vector<float>(static_cast<size_t>(std::max(block, 0)), 0.0f));
  // A scripted host is there to show the traffic: its log is on.
  m_calls.enable();
}

void Host::beginBlock(int32_t start) {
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
  if (!scope || !scope->m_host || (scope->m_record && scope->m_record != record)) {
    ++g_stray;
    return 0;
  }
  Host& host = *scope->m_host;
  CallRecord call{scope->m_half, opcode, index, value, reinterpret_cast<uintptr_t>(ptr), f,
                  host.answers.sample_clock, {}, record};
  const intptr_t result = host.answer(scope->m_interface, scope->m_half, call, ptr);
  if (host.keep_calls) host.m_calls.add(std::move(call));
  return result;
}

intptr_t Host::answer(Interface interface, Half half, CallRecord& call, void* ptr) {
  const auto& functions = half == Half::Gui ? answers.gui_functions : answers.dsp_functions;
  if (!functions.empty()) {
    const auto found = functions.find(call.opcode);
    if (found != functions.end()) return found->second(call);
  }
  if (half == Half::Gui) {
    if (call.opcode == HOST_GUI_ADD_PIN && ptr) call.text = static_cast<const char*>(ptr);
    return 0;
  }
  switch (call.opcode) {
    case HOST_PIN_COUNT:
      return answers.pin_count;
    case HOST_SAMPLE_CLOCK:
      return static_cast<intptr_t>(answers.sample_clock);
    case HOST_BUFFER_CLOCK:
      return static_cast<intptr_t>(answers.buffer_clock);
    case HOST_PIN_BUFFER:
      if (call.index < 0 || static_cast<size_t>(call.index) >= answers.buffers.size()) return 0;
      return reinterpret_cast<intptr_t>(answers.buffers[static_cast<size_t>(call.index)].data());
    default:
      break;
  }
  if (interface == Interface::Second) return 0;
  switch (call.opcode) {
    case HOST_TIME_INFO:
      return answers.time_info ? reinterpret_cast<intptr_t>(&*answers.time_info) : 0;
    case HOST_RESOLVE_FILENAME:
      if (ptr && call.value > 0) {
        const std::string& name = answers.resolved_file_name;
        const size_t n = std::min(name.size(), static_cast<size_t>(call.value) - 1);
        std::memcpy(ptr, name.data(), n);
        static_cast<char*>(ptr)[n] = '\0';
        call.text = name;
      }
      return 0;
    case HOST_SEND_TO_GUI:
      if (ptr && call.index > 0)
        call.text.assign(static_cast<const char*>(ptr), static_cast<size_t>(call.index));
      return 0;
    case HOST_ADD_EVENT:
      if (ptr) {
        SeEvent e;
        std::memcpy(&e, ptr, sizeof e);
        m_added_events.push_back(e);
      }
      return 0;
    default:
      return 0;
  }
}

}  // namespace host::raw
