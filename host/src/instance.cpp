// The pin table of an instance: its pins, their buffers (with the guard
// zone) and variables, the values read back, watches and the fast path's
// slot. It calls no module entry itself; the drivers (sem_instance.cpp,
// sep_instance.cpp) do.
#include "host/instance.h"

#include <algorithm>
#include <cstring>

#include "host/host_error.h"

namespace host {
namespace {

// Room reserved at open; a patch that needs more grows once and keeps it.
constexpr size_t kReservedEvents = 16;
constexpr size_t kReservedTransmissions = 8;

}  // namespace

Instance::Instance(EngineContext& context, std::shared_ptr<PluginFile> file, std::string name,
                   HostAnswers answers)
    : m_context(context),
      m_file(std::move(file)),
      m_name(std::move(name)),
      m_answers(answers),
      m_sample_rate(context.sample_rate),
      m_block_size(context.block_size) {
  if (context.log_calls) m_calls.enable(context.log_limit);
}

Instance::~Instance() = default;

int32_t Instance::pin(const std::string& label, int occurrence) const {
  int seen = 0;
  for (const auto& p : m_pins)
    if (p.label == label && seen++ == occurrence) return p.index;
  throw HostError(m_name + ": no pin \"" + label + "\"" +
                  (occurrence ? " (occurrence " + std::to_string(occurrence) + ")" : ""));
}

void Instance::buildPinStates() {
  m_pin_state.assign(m_pins.size(), PinState{});
  for (size_t i = 0; i < m_pins.size(); ++i) {
    m_pin_state[i].value = defaultValue(m_pins[i]);
    if (m_pins[i].datatype == DT_STRING) m_pin_state[i].text = m_pins[i].default_text;
  }
  setBlockSize(m_block_size);
}

void Instance::finishPinList(bool last_repeats) {
  if (last_repeats) {
    for (int32_t k = 0; k < m_answers.extra_duplicate_pins; ++k) {
      PinInfo copy = m_pins.back();
      copy.index = static_cast<int32_t>(m_pins.size());
      copy.variable_ptr = nullptr;
      copy.duplicate = true;
      m_pins.push_back(copy);
    }
  }
  buildPinStates();
}

void Instance::reserveRunningRoom() {
  m_events.reserve(kReservedEvents);
  m_transmissions.reserve(kReservedTransmissions);
  for (auto& w : m_watches) w.changes.reserve(kReservedChanges);
}

void Instance::setBlockSize(int32_t size) {
  m_block_size = size;
  for (auto& state : m_pin_state) {
    // A fresh vector: a smaller block gives back the room of a larger one.
    std::vector<float>(static_cast<size_t>(size) + kGuardSamples, 0.0f).swap(state.own_buffer);
    state.buffer = state.own_buffer.data();
    state.constant_extent = 0;
  }
}

void Instance::linkBuffers() {
  for (size_t i = 0; i < m_pins.size(); ++i) {
    auto& state = m_pin_state[i];
    if (state.upstream && m_pins[i].datatype == DT_FSAMPLE)
      state.buffer = state.upstream->m_pin_state.at(state.upstream_pin).buffer;
  }
}

void Instance::checkPin(int32_t pin) const {
  if (pin < 0 || static_cast<size_t>(pin) >= m_pins.size())
    throw HostError(m_name + ": no pin " + std::to_string(pin));
}

const float* Instance::buffer(int32_t pin) const {
  checkPin(pin);
  return m_pin_state[pin].buffer;
}

float* Instance::mutableBuffer(int32_t pin) {
  checkPin(pin);
  m_pin_state[pin].constant_extent = 0;
  return m_pin_state[pin].buffer;
}

double Instance::variableValue(int32_t pin) const {
  checkPin(pin);
  const void* var = m_pins[pin].variable_ptr;
  if (!var) return m_pin_state[pin].value;
  switch (m_pins[pin].datatype) {
    case DT_CHOICE: { int16_t v; std::memcpy(&v, var, 2); return v; }
    case DT_BOOL: { uint8_t v; std::memcpy(&v, var, 1); return v != 0; }
    case DT_FLOAT: { float v; std::memcpy(&v, var, 4); return v; }
    case DT_WORD: { int32_t v; std::memcpy(&v, var, 4); return v; }
    default: return m_pin_state[pin].value;
  }
}

void Instance::watch(int32_t pin) {
  checkPin(pin);
  m_pin_state[pin].watched = true;
}

GuiPinInfo Instance::guiPin(int32_t index) const {
  const auto& p = m_gui_pins.at(index);
  return GuiPinInfo{p.name, p.datatype, p.direction};
}

float Instance::guiValueFloat(int32_t index) const {
  float v;
  std::memcpy(&v, &m_gui_pins.at(index).cell, 4);
  return v;
}

int32_t Instance::guiValueInt(int32_t index) const {
  return static_cast<int32_t>(m_gui_pins.at(index).cell);
}

int32_t Instance::guiDispatch(int32_t, int32_t, int32_t, void*, float) {
  throw HostError(m_name + ": there is no GUI half");
}

void Instance::setGuiValueFloat(int32_t, float) { throw HostError(m_name + ": there is no GUI half"); }

void Instance::setGuiValueInt(int32_t, int32_t) { throw HostError(m_name + ": there is no GUI half"); }

void Instance::writeVariable(int32_t pin, double value) {
  auto& state = m_pin_state[pin];
  state.value = value;
  void* var = m_pins[pin].variable_ptr;
  if (!var) return;
  switch (m_pins[pin].datatype) {
    case DT_CHOICE: { int16_t v = static_cast<int16_t>(value); std::memcpy(var, &v, 2); break; }
    case DT_BOOL: { uint8_t v = value != 0.0; std::memcpy(var, &v, 1); break; }
    case DT_FLOAT: { float v = static_cast<float>(value); std::memcpy(var, &v, 4); break; }
    case DT_WORD: { int32_t v = static_cast<int32_t>(value); std::memcpy(var, &v, 4); break; }
    default: break;
  }
}

void Instance::writeBuffersIntoVariables() {
  for (size_t i = 0; i < m_pins.size(); ++i) {
    void* var = m_pins[i].variable_ptr;
    if (!var) continue;
    if (m_pins[i].datatype == DT_FSAMPLE) {
      float* buffer = m_pin_state[i].buffer;
      std::memcpy(var, &buffer, sizeof buffer);
    } else if (m_pins[i].datatype == DT_STRING) {
      const char* text = m_pin_state[i].text.c_str();
      std::memcpy(var, &text, sizeof text);
    }
  }
}

void Instance::feedFrom(int32_t input, Instance& from, int32_t output) {
  PinState& state = m_pin_state.at(static_cast<size_t>(input));
  state.upstream = &from;
  state.upstream_pin = output;
}

void Instance::feedInto(int32_t output, Instance& to, int32_t input) {
  m_pin_state.at(static_cast<size_t>(output)).downstream.emplace_back(&to, input);
}

bool Instance::isConnected(int32_t pin) const {
  if (!m_answers.connected.empty()) {
    auto it = m_answers.connected.find(pin);
    if (it != m_answers.connected.end()) return it->second;
  }
  if (pin < 0 || static_cast<size_t>(pin) >= m_pins.size()) return false;
  const auto& state = m_pin_state[pin];
  return state.upstream != nullptr || !state.downstream.empty() || state.watched;
}

void Instance::logCall(Half half, int32_t opcode, int32_t index, int32_t value, void* ptr, float f,
                       uint32_t clock, std::string text) {
  m_calls.add(CallRecord{half, opcode, index, value, reinterpret_cast<uintptr_t>(ptr), f, clock,
                         std::move(text)});
}

uint32_t Instance::clock() const { return m_slot && m_slot->direct ? m_context.clock : m_clock; }

void Instance::catchUp() {
  m_clock = m_block_clock = m_context.clock;
  m_slot->called_back = true;
}

void Instance::refreshSlot() { leaveDirect(); }

void Instance::afterDirectCall(int32_t count) {
  m_clock = m_block_clock + static_cast<uint32_t>(count);
  afterModuleCall(m_clock);
  if (m_sleep_requested) m_sleeping = true;
  m_sleep_requested = false;
  refreshSlot();
}

}  // namespace host
