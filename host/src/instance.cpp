#include "host/instance.h"

#include <algorithm>
#include <cstring>

#include "host/engine_observer.h"
#include "host/host_error.h"
#include "host/patch.h"

namespace host {
namespace {

// Room reserved at open; a patch that needs more grows once and keeps it.
constexpr size_t kReservedEvents = 16;
constexpr size_t kReservedTransmissions = 8;
constexpr size_t kReservedChanges = 16;

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Whether a comes at or before b on the 32-bit sample clock.
bool atOrBefore(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) <= 0; }

}  // namespace

Instance::Instance(Patch& patch, std::shared_ptr<PluginFile> file, std::string name,
                   HostAnswers answers)
    : m_patch(patch),
      m_file(std::move(file)),
      m_name(std::move(name)),
      m_answers(answers),
      m_sample_rate(patch.sampleRate()),
      m_block_size(patch.blockSize()) {
  if (patch.logsCalls()) m_calls.enable(patch.callLogLimit());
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

void Instance::prepareInputs() {
  m_unconnected_sample_inputs.clear();
  for (size_t i = 0; i < m_pins.size(); ++i) {
    auto& state = m_pin_state[i];
    if (m_pins[i].direction != DR_IN) continue;
    if (m_pins[i].datatype == DT_FSAMPLE) {
      if (state.upstream) continue;
      m_unconnected_sample_inputs.push_back(static_cast<int32_t>(i));
      if (state.sources.empty()) {
        InputSource source;
        source.value = static_cast<float>(state.value);
        state.sources.push_back(std::move(source));
      }
    } else {
      writeVariable(static_cast<int32_t>(i),
                    state.upstream ? state.upstream->variableValue(state.upstream_pin) : state.value);
    }
  }
  writeBuffersIntoVariables();
  reserveRunningRoom();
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
    state.sources.clear();
    state.constant_extent = 0;
    state.initial_status = PS_CHANGED_ONCE;
    return;
  }
  const uint32_t t = at.value_or(m_patch.clock());
  PendingEvent e;
  e.time_stamp = t;
  e.type = EV_PIN_CHANGE;
  e.value1 = PS_CHANGED_ONCE;
  e.ptr = pin;
  if (m_pins[pin].datatype == DT_FSAMPLE) {
    InputSource source;
    source.from = t;
    source.value = sample;
    state.sources.push_back(std::move(source));
  } else {
    e.has_value = true;
    e.value = value;
  }
  queueEvent(e);
}

void Instance::setText(int32_t pin, const std::string& text, std::optional<uint32_t> at) {
  checkPin(*this, pin, m_pins.size());
  if (m_pins[pin].datatype != DT_STRING) throw HostError(m_name + ": pin " + m_pins[pin].label + " is not a text pin");
  if (!m_open) {
    m_pin_state[pin].text = text;
    m_pin_state[pin].value_set = true;
    return;
  }
  PendingEvent e;
  e.time_stamp = at.value_or(m_patch.clock());
  e.type = EV_PIN_CHANGE;
  e.value1 = PS_CHANGED_ONCE;
  e.ptr = pin;
  e.text = static_cast<int32_t>(m_event_texts.size());
  m_event_texts.push_back(text);
  queueEvent(e);
}

void Instance::addSource(int32_t pin, InputSource source, int32_t status, std::optional<uint32_t> at) {
  checkPin(*this, pin, m_pins.size());
  if (m_pins[pin].datatype != DT_FSAMPLE || m_pins[pin].direction != DR_IN)
    throw HostError(m_name + ": pin " + m_pins[pin].label + " is not a sample input");
  auto& state = m_pin_state[pin];
  state.constant_extent = 0;
  if (!m_open) {
    source.from = 0;
    state.sources.clear();
    state.sources.push_back(std::move(source));
    state.value_set = true;
    state.initial_status = status;
    return;
  }
  const uint32_t t = at.value_or(m_patch.clock());
  source.from = t;
  state.sources.push_back(std::move(source));
  PendingEvent e;
  e.time_stamp = t;
  e.type = EV_PIN_CHANGE;
  e.value1 = status;
  e.ptr = pin;
  queueEvent(e);
}

void Instance::stream(int32_t pin, Signal signal, std::optional<uint32_t> at) {
  InputSource source;
  source.kind = InputSource::Kind::Signal;
  source.signal = std::move(signal);
  addSource(pin, std::move(source), PS_STREAMING, at);
}

void Instance::streamSamples(int32_t pin, std::vector<float> samples, std::optional<uint32_t> at) {
  InputSource source;
  source.kind = InputSource::Kind::Samples;
  source.samples = std::make_shared<const std::vector<float>>(std::move(samples));
  addSource(pin, std::move(source), PS_STREAMING, at);
}

void Instance::produce(const InputSource& source, uint32_t clock, float* out, int32_t n) {
  switch (source.kind) {
    case InputSource::Kind::Constant:
      std::fill(out, out + n, source.value);
      return;
    case InputSource::Kind::Signal:
      for (int32_t k = 0; k < n; ++k) out[k] = source.signal(clock + static_cast<uint32_t>(k));
      return;
    case InputSource::Kind::Samples: {
      const std::vector<float>& data = *source.samples;
      if (data.empty()) {
        std::fill(out, out + n, 0.0f);
        return;
      }
      const uint32_t first = clock - source.from;
      int32_t k = 0;
      if (first < data.size()) {
        const size_t left = data.size() - first;
        k = static_cast<int32_t>(std::min<size_t>(left, static_cast<size_t>(n)));
        std::copy(data.begin() + static_cast<std::ptrdiff_t>(first), data.begin() + static_cast<std::ptrdiff_t>(first) + k, out);
      }
      std::fill(out + k, out + n, data.back());
      return;
    }
  }
}

void Instance::sendStatus(int32_t pin, int32_t status, std::optional<uint32_t> at) {
  checkPin(*this, pin, m_pins.size());
  PendingEvent e;
  e.time_stamp = at.value_or(m_patch.clock());
  e.type = EV_PIN_CHANGE;
  e.value1 = status;
  e.ptr = pin;
  queueEvent(e);
}

const float* Instance::buffer(int32_t pin) const {
  checkPin(*this, pin, m_pins.size());
  return m_pin_state[pin].buffer;
}

float* Instance::mutableBuffer(int32_t pin) {
  checkPin(*this, pin, m_pins.size());
  m_pin_state[pin].constant_extent = 0;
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

void Instance::watch(int32_t pin) {
  checkPin(*this, pin, m_pins.size());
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

bool Instance::isConnected(int32_t pin) const {
  if (!m_answers.connected.empty()) {
    auto it = m_answers.connected.find(pin);
    if (it != m_answers.connected.end()) return it->second;
  }
  if (pin < 0 || static_cast<size_t>(pin) >= m_pins.size()) return false;
  const auto& state = m_pin_state[pin];
  return state.upstream != nullptr || !state.downstream.empty() || state.watched;
}

void Instance::fillInputs(uint32_t block_clock, int32_t count) {
  const uint32_t end = block_clock + static_cast<uint32_t>(count);
  for (int32_t i : m_unconnected_sample_inputs) {
    auto& state = m_pin_state[i];
    auto& sources = state.sources;
    // Keep only the source in force at the block's start and those after it.
    size_t stale = 0;
    while (stale + 1 < sources.size() && atOrBefore(sources[stale + 1].from, block_clock)) ++stale;
    if (stale) {
      sources.erase(sources.begin(), sources.begin() + static_cast<std::ptrdiff_t>(stale));
      state.constant_extent = 0;
    }
    if (sources.empty()) continue;
    const bool one_for_block = sources.size() == 1 || !atOrBefore(sources[1].from, end - 1);
    if (one_for_block && sources[0].kind == InputSource::Kind::Constant) {
      if (state.constant_extent < count) {
        std::fill(state.buffer, state.buffer + count, sources[0].value);
        state.constant_extent = count;
      }
      continue;
    }
    state.constant_extent = 0;
    // Stretches of the block, each from the source in force there.
    int32_t k = 0;
    size_t current = 0;
    while (k < count) {
      int32_t stop = count;
      if (current + 1 < sources.size()) {
        const int32_t next = static_cast<int32_t>(sources[current + 1].from - block_clock);
        if (next <= k) {
          ++current;
          continue;
        }
        stop = std::min(stop, next);
      }
      produce(sources[current], block_clock + static_cast<uint32_t>(k), state.buffer + k, stop - k);
      k = stop;
    }
  }
}

void Instance::logCall(Half half, int32_t opcode, int32_t index, int32_t value, void* ptr, float f,
                       uint32_t clock, std::string text) {
  m_calls.add(CallRecord{half, opcode, index, value, reinterpret_cast<uintptr_t>(ptr), f, clock,
                         std::move(text)});
}

void Instance::statusSent(int32_t pin, int32_t status, uint32_t stamp) {
  if (EngineObserver* o = m_patch.observer()) o->onStatusSent(*this, pin, status, stamp, m_clock);
  if (pin < 0 || static_cast<size_t>(pin) >= m_pins.size() || m_pins[pin].direction != DR_OUT) return;
  auto& state = m_pin_state[pin];
  state.status = status;
  state.transmitted = true;
  ++state.statuses_sent;
  if (m_transmissions.size() == m_transmissions.capacity()) flushTransmissions();
  m_transmissions.push_back(Transmission{pin, status, stamp});
  if (m_resolve_at_once) flushTransmissions();
}

void Instance::flushTransmissions() {
  for (const Transmission& t : m_transmissions) {
    auto& out = m_pin_state[t.pin];
    // The same streaming or quiet status for the same sample again changes
    // nothing the inputs hear; a change once always carries a new value.
    const bool repeat = out.routed && t.status != PS_CHANGED_ONCE && t.status == out.routed_status &&
                        t.stamp == out.routed_stamp;
    out.routed = true;
    out.routed_status = t.status;
    out.routed_stamp = t.stamp;
    if (repeat) continue;
    const bool has_value = m_pins[t.pin].datatype != DT_FSAMPLE;
    const double value = has_value ? variableValue(t.pin) : 0.0;
    PendingEvent e;
    e.time_stamp = t.stamp;
    e.type = EV_PIN_CHANGE;
    e.value1 = t.status;
    e.has_value = has_value;
    e.value = value;
    for (auto& [instance, input] : m_pin_state[t.pin].downstream) {
      e.ptr = input;
      instance->receiveStatus(e);
    }
    if (!has_value) continue;
    for (auto& w : m_watches) {
      if (w.gui || w.pin != t.pin) continue;
      w.last = static_cast<float>(value);
      w.changes.push_back(ValueChange{t.stamp, w.last});
    }
  }
  m_transmissions.clear();
}

float Instance::hostValue(const ValueWatch& w) const {
  if (w.gui) {
    const auto& p = m_gui_pins[static_cast<size_t>(w.pin)];
    if (p.datatype == DT_FLOAT) {
      float v;
      std::memcpy(&v, &p.cell, 4);
      return v;
    }
    return static_cast<float>(static_cast<int32_t>(p.cell));
  }
  if (m_pins[w.pin].direction == DR_IN) return static_cast<float>(m_pin_state[w.pin].value);
  return static_cast<float>(variableValue(w.pin));
}

void Instance::learnValues(uint32_t clock) {
  for (auto& w : m_watches) {
    if (w.gui && static_cast<size_t>(w.pin) >= m_gui_pins.size()) continue;
    const float v = hostValue(w);
    if (sameBits(v, w.last)) continue;
    w.last = v;
    w.changes.push_back(ValueChange{clock, v});
  }
}

void Instance::noteGuiValue(int32_t index, uint32_t clock) {
  for (auto& w : m_watches) {
    if (!w.gui || w.pin != index) continue;
    const float v = hostValue(w);
    if (sameBits(v, w.last)) continue;
    w.last = v;
    w.changes.push_back(ValueChange{clock, v});
  }
}

int32_t Instance::addValueWatch(int32_t pin, bool gui) {
  if (gui ? (pin < 0 || pin >= guiPinCount()) : (pin < 0 || static_cast<size_t>(pin) >= m_pins.size()))
    throw HostError(m_name + ": no " + std::string(gui ? "GUI pin " : "pin ") + std::to_string(pin));
  leaveDirect();
  ValueWatch w{pin, gui, 0.0f, {}};
  w.last = hostValue(w);
  w.changes.reserve(kReservedChanges);
  m_watches.push_back(std::move(w));
  return static_cast<int32_t>(m_watches.size() - 1);
}

uint32_t Instance::clock() const { return m_slot && m_slot->direct ? m_patch.clock() : m_clock; }

void Instance::catchUp() {
  m_clock = m_block_clock = m_patch.clock();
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

void Instance::sleepAsked() {
  m_sleep_requested = true;
  if (EngineObserver* o = m_patch.observer()) o->onSleepAsked(*this, m_clock);
}

void Instance::applyEventValue(const PendingEvent& e) {
  const int32_t pin = static_cast<int32_t>(e.ptr);
  if (e.type != EV_PIN_CHANGE || pin < 0 || static_cast<size_t>(pin) >= m_pins.size()) return;
  auto& state = m_pin_state[pin];
  if (e.initial) state.initial_pending = false;
  if (e.has_value) writeVariable(pin, e.value);
  if (e.text >= 0) {
    state.text = m_event_texts[static_cast<size_t>(e.text)];
    writeBuffersIntoVariables();
  }
  state.status = e.value1;
}

// At open the host cannot know a connected input's status: the output
// announces it only when its own module first runs. An announcement for the
// open clock takes the place of the host's guess in the input's queue, so
// the module hears its input's status once, in pin order, instead of a guess
// and then a correction (which a chain of modules would multiply).
void Instance::receiveStatus(const PendingEvent& e) {
  auto& state = m_pin_state[static_cast<size_t>(e.ptr)];
  if (state.initial_pending) {
    if (PendingEvent* guess = m_events.findInitial(e.ptr, e.time_stamp)) {
      guess->value1 = e.value1;
      guess->has_value = e.has_value;
      guess->value = e.value;
      guess->initial = false;
      state.initial_pending = false;
      return;
    }
  }
  queueEvent(e);
}

void Instance::initialStatuses() {
  const uint32_t now = m_patch.clock();
  for (size_t i = 0; i < m_pins.size(); ++i) {
    if (m_pins[i].direction != DR_IN) continue;
    auto& state = m_pin_state[i];
    PendingEvent e;
    e.time_stamp = now;
    e.type = EV_PIN_CHANGE;
    e.value1 = state.initial_status;
    e.ptr = static_cast<intptr_t>(i);
    if (state.upstream) {
      const auto& out = state.upstream->m_pin_state.at(state.upstream_pin);
      e.value1 = out.transmitted ? out.status : PS_CHANGED_ONCE;
      e.initial = true;
      state.initial_pending = true;
      if (m_pins[i].datatype != DT_FSAMPLE) {
        e.has_value = true;
        e.value = state.upstream->variableValue(state.upstream_pin);
      }
    } else if (m_pins[i].datatype != DT_FSAMPLE && m_pins[i].datatype != DT_STRING) {
      // Written again with the first event: a module may reset its input
      // variables in open until the host delivers their values.
      e.has_value = true;
      e.value = state.value;
    }
    queueEvent(e);
  }
}

}  // namespace host
