#include "host/instance.h"

#include <algorithm>
#include <cstring>

#include "host/host_error.h"
#include "host/patch.h"

namespace host {

Instance::Instance(Patch& patch, std::shared_ptr<PluginFile> file, std::string name,
                   HostAnswers answers)
    : m_patch(patch), m_file(std::move(file)), m_name(std::move(name)), m_answers(answers) {}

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

void Instance::prepareInputs() {
  for (size_t i = 0; i < m_pins.size(); ++i) {
    auto& state = m_pin_state[i];
    if (m_pins[i].direction != DR_IN) continue;
    if (m_pins[i].datatype == DT_FSAMPLE) {
      if (state.signals.empty() && !state.upstream) {
        const float value = static_cast<float>(state.value);
        state.signals.emplace_back(0, [value](uint32_t) { return value; });
      }
    } else {
      writeVariable(static_cast<int32_t>(i),
                    state.upstream ? state.upstream->variableValue(state.upstream_pin) : state.value);
    }
  }
  writeBuffersIntoVariables();
}

void Instance::setBlockSize(int32_t size) {
  m_block_size = size;
  for (auto& state : m_pin_state) {
    state.own_buffer.assign(static_cast<size_t>(size) + kGuardSamples, 0.0f);
    state.buffer = state.own_buffer.data();
  }
}

void Instance::linkBuffers() {
  for (size_t i = 0; i < m_pins.size(); ++i) {
    auto& state = m_pin_state[i];
    if (state.upstream && m_pins[i].datatype == DT_FSAMPLE)
      state.buffer = state.upstream->m_pin_state.at(state.upstream_pin).buffer;
  }
}

static void checkPin(const Instance& instance, int32_t pin, size_t count) {
  if (pin < 0 || static_cast<size_t>(pin) >= count)
    throw HostError(instance.name() + ": no pin " + std::to_string(pin));
}

void Instance::set(int32_t pin, double value, std::optional<uint32_t> at) {
  checkPin(*this, pin, m_pins.size());
  if (m_pins[pin].direction != DR_IN) throw HostError(m_name + ": pin " + m_pins[pin].label + " is an output");
  auto& state = m_pin_state[pin];
  const float sample = static_cast<float>(value);
  if (!m_open) {
    state.value = value;
    state.value_set = true;
    state.signals.clear();
    state.initial_status = PS_CHANGED_ONCE;
    return;
  }
  const uint32_t t = at.value_or(m_patch.clock());
  PendingEvent e{t, EV_PIN_CHANGE, PS_CHANGED_ONCE, 0, pin, {}, nullptr, {}, 0};
  if (m_pins[pin].datatype == DT_FSAMPLE)
    state.signals.emplace_back(t, [sample](uint32_t) { return sample; });
  else
    e.value = value;
  queueEvent(std::move(e));
}

void Instance::setText(int32_t pin, const std::string& text, std::optional<uint32_t> at) {
  checkPin(*this, pin, m_pins.size());
  if (m_pins[pin].datatype != DT_STRING) throw HostError(m_name + ": pin " + m_pins[pin].label + " is not a text pin");
  if (!m_open) {
    m_pin_state[pin].text = text;
    m_pin_state[pin].value_set = true;
    return;
  }
  PendingEvent e{at.value_or(m_patch.clock()), EV_PIN_CHANGE, PS_CHANGED_ONCE, 0, pin, {}, nullptr, text, 0};
  queueEvent(std::move(e));
}

void Instance::stream(int32_t pin, Signal signal, std::optional<uint32_t> at) {
  checkPin(*this, pin, m_pins.size());
  if (m_pins[pin].datatype != DT_FSAMPLE || m_pins[pin].direction != DR_IN)
    throw HostError(m_name + ": pin " + m_pins[pin].label + " is not a sample input");
  auto& state = m_pin_state[pin];
  if (!m_open) {
    state.signals.clear();
    state.signals.emplace_back(0, std::move(signal));
    state.value_set = true;
    state.initial_status = PS_STREAMING;
    return;
  }
  const uint32_t t = at.value_or(m_patch.clock());
  state.signals.emplace_back(t, std::move(signal));
  queueEvent(PendingEvent{t, EV_PIN_CHANGE, PS_STREAMING, 0, pin, {}, nullptr, {}, 0});
}

void Instance::streamSamples(int32_t pin, std::vector<float> samples, std::optional<uint32_t> at) {
  const uint32_t from = m_open ? at.value_or(m_patch.clock()) : 0;
  auto data = std::make_shared<std::vector<float>>(std::move(samples));
  stream(pin, [data, from](uint32_t clock) {
    if (data->empty()) return 0.0f;
    const uint32_t k = clock - from;
    return k < data->size() ? (*data)[k] : data->back();
  }, at);
}

void Instance::sendStatus(int32_t pin, int32_t status, std::optional<uint32_t> at) {
  checkPin(*this, pin, m_pins.size());
  queueEvent(PendingEvent{at.value_or(m_patch.clock()), EV_PIN_CHANGE, status, 0, pin, {}, nullptr, {}, 0});
}

const float* Instance::buffer(int32_t pin) const {
  checkPin(*this, pin, m_pins.size());
  return m_pin_state[pin].buffer;
}

float* Instance::mutableBuffer(int32_t pin) {
  checkPin(*this, pin, m_pins.size());
  return m_pin_state[pin].buffer;
}

double Instance::variableValue(int32_t pin) const {
  checkPin(*this, pin, m_pins.size());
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

bool Instance::isConnected(int32_t pin) const {
  auto it = m_answers.connected.find(pin);
  if (it != m_answers.connected.end()) return it->second;
  if (pin < 0 || static_cast<size_t>(pin) >= m_pins.size()) return false;
  const auto& state = m_pin_state[pin];
  return state.upstream != nullptr || !state.downstream.empty();
}

void Instance::fillInputs(uint32_t block_clock, int32_t count) {
  for (size_t i = 0; i < m_pins.size(); ++i) {
    auto& state = m_pin_state[i];
    if (m_pins[i].direction != DR_IN || m_pins[i].datatype != DT_FSAMPLE || state.upstream) continue;
    auto& signals = state.signals;
    // Keep only the signal in force at the block's start and those after it.
    while (signals.size() > 1 && static_cast<int32_t>(signals[1].first - block_clock) <= 0)
      signals.erase(signals.begin());
    size_t current = 0;
    for (int32_t k = 0; k < count; ++k) {
      const uint32_t c = block_clock + static_cast<uint32_t>(k);
      while (current + 1 < signals.size() && static_cast<int32_t>(signals[current + 1].first - c) <= 0)
        ++current;
      state.buffer[k] = signals.empty() ? 0.0f : signals[current].second(c);
    }
  }
}

void Instance::queueEvent(PendingEvent e) {
  e.order = m_event_order++;
  auto later = std::upper_bound(m_events.begin(), m_events.end(), e,
                                [](const PendingEvent& a, const PendingEvent& b) {
                                  const int32_t d = static_cast<int32_t>(a.time_stamp - b.time_stamp);
                                  return d != 0 ? d < 0 : a.order < b.order;
                                });
  m_events.insert(later, std::move(e));
}

std::vector<Instance::PendingEvent> Instance::takeDueEvents(uint32_t clock) {
  std::vector<PendingEvent> due;
  size_t n = 0;
  while (n < m_events.size() && static_cast<int32_t>(m_events[n].time_stamp - clock) <= 0) ++n;
  due.assign(std::make_move_iterator(m_events.begin()), std::make_move_iterator(m_events.begin() + n));
  m_events.erase(m_events.begin(), m_events.begin() + n);
  return due;
}

std::optional<uint32_t> Instance::nextEventStamp() const {
  if (m_events.empty()) return std::nullopt;
  return m_events.front().time_stamp;
}

void Instance::routeStatus(int32_t pin, int32_t status, uint32_t stamp) {
  auto& state = m_pin_state[pin];
  state.status = status;
  state.transmitted = true;
  std::shared_ptr<std::optional<double>> captured;
  if (m_pins[pin].datatype != DT_FSAMPLE) {
    captured = std::make_shared<std::optional<double>>();
    m_captures.emplace_back(pin, captured);
  }
  for (auto& [instance, input] : state.downstream)
    instance->queueEvent(PendingEvent{stamp, EV_PIN_CHANGE, status, 0, input, {}, captured, {}, 0});
}

void Instance::resolveCaptures() {
  for (auto& [pin, captured] : m_captures) *captured = variableValue(pin);
  m_captures.clear();
}

void Instance::initialStatuses() {
  const uint32_t now = m_patch.clock();
  for (size_t i = 0; i < m_pins.size(); ++i) {
    if (m_pins[i].direction != DR_IN) continue;
    auto& state = m_pin_state[i];
    PendingEvent e{now, EV_PIN_CHANGE, state.initial_status, 0, static_cast<intptr_t>(i), {}, nullptr, {}, 0};
    if (state.upstream) {
      const auto& out = state.upstream->m_pin_state.at(state.upstream_pin);
      e.value1 = out.transmitted ? out.status : PS_CHANGED_ONCE;
      if (m_pins[i].datatype != DT_FSAMPLE) e.value = state.upstream->variableValue(state.upstream_pin);
    } else if (m_pins[i].datatype != DT_FSAMPLE && m_pins[i].datatype != DT_STRING) {
      // Written again with the first event: a module may reset its input
      // variables in open until the host delivers their values.
      e.value = state.value;
    }
    queueEvent(std::move(e));
  }
}

}  // namespace host
