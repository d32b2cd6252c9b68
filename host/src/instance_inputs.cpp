// The host's side of an instance's inputs: values, texts and streams set
// by a tool or a patch, the samples of unconnected sample inputs, the
// statuses of open, and what the connected outputs announce. It queues
// and writes inputs only; the module is called by the drivers.
#include <algorithm>
#include <cstring>

#include "host/host_error.h"
#include "host/instance.h"

namespace host {
namespace {

// Whether a comes at or before b on the 32-bit sample clock.
bool atOrBefore(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) <= 0; }

}  // namespace

// Gives variables their starting values and lists the sample inputs that fillInputs must feed.
// Connected sample inputs are left out, because their buffer belongs to the upstream instance.
void Instance::prepareInputs() {
  m_unconnected_sample_inputs.clear();
  for (size_t i = 0; i < m_pins.size(); ++i) {
    auto& state = m_pin_state[i];
    if (m_pins[i].direction != DR_IN) continue;
    if (m_pins[i].datatype == DT_FSAMPLE) {
      if (state.upstream) continue;
      m_unconnected_sample_inputs.push_back(static_cast<int32_t>(i));
      // A source set before open is kept; otherwise the pin's value becomes a constant source, so
      // the list is not empty when blocks start.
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
  // Runs after linkBuffers, or the module would receive the input's own buffer instead of its
  // upstream's.
  writeBuffersIntoVariables();
  reserveRunningRoom();
}

void Instance::set(int32_t pin, double value, std::optional<uint32_t> at) {
  checkPin(pin);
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
  const uint32_t t = at.value_or(m_context.clock);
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
  checkPin(pin);
  if (m_pins[pin].datatype != DT_STRING) throw HostError(m_name + ": pin " + m_pins[pin].label + " is not a text pin");
  if (!m_open) {
    m_pin_state[pin].text = text;
    m_pin_state[pin].value_set = true;
    return;
  }
  PendingEvent e;
  e.time_stamp = at.value_or(m_context.clock);
  e.type = EV_PIN_CHANGE;
  e.value1 = PS_CHANGED_ONCE;
  e.ptr = pin;
  e.text = static_cast<int32_t>(m_event_texts.size());
  m_event_texts.push_back(text);
  queueEvent(e);
}

void Instance::addSource(int32_t pin, InputSource source, int32_t status, std::optional<uint32_t> at) {
  checkPin(pin);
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
  const uint32_t t = at.value_or(m_context.clock);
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

// Writes n samples starting at the given clock. A signal is called with the absolute clock,
// whereas recorded samples are indexed from the source's start.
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
      // With a start of 100, 8 samples, clock 104 and n = 8, first is 4: samples 4 to 7 are
      // copied, then the last is held for the other four. Unsigned subtraction keeps this right
      // when the clock wraps.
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
  checkPin(pin);
  PendingEvent e;
  e.time_stamp = at.value_or(m_context.clock);
  e.type = EV_PIN_CHANGE;
  e.value1 = status;
  e.ptr = pin;
  queueEvent(e);
}

// Fills the buffers of unconnected sample inputs for one block, changing source at the exact
// sample where the next one starts.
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
    // The comparison uses the block's last clock: for a block at 1000 of 64 samples, a source from
    // 1064 belongs to the next block and one from 1063 splits this one.
    const bool one_for_block = sources.size() == 1 || !atOrBefore(sources[1].from, end - 1);
    if (one_for_block && sources[0].kind == InputSource::Kind::Constant) {
      // The extent tells how many leading samples already hold this constant. After a fill of 64,
      // a block of 32 writes nothing and one of 128 fills again. Whatever else writes the buffer
      // or changes the source must reset it.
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
        // Offset of the next source within the block: from 1016 in a block at 1000 gives 16, so
        // samples 0 to 15 use the current source and the rest the next.
        const int32_t next = static_cast<int32_t>(sources[current + 1].from - block_clock);
        // Of several sources with the same start the last one wins, since the earlier ones are
        // stepped over without producing a sample.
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

// Brings the host's pin state in line with an event: the value goes into the module's variable,
// and the status is remembered for inputs connected later in initialStatuses. Events of other
// types or with an unknown pin change nothing.
void Instance::applyEventValue(const PendingEvent& e) {
  const int32_t pin = static_cast<int32_t>(e.ptr);
  if (e.type != EV_PIN_CHANGE || pin < 0 || static_cast<size_t>(pin) >= m_pins.size()) return;
  auto& state = m_pin_state[pin];
  // Once the guess is delivered there is nothing left to replace, so receiveStatus queues later
  // announcements as events of their own.
  if (e.initial) state.initial_pending = false;
  if (e.has_value) writeVariable(pin, e.value);
  if (e.text >= 0) {
    state.text = m_event_texts[static_cast<size_t>(e.text)];
    // Assigning the text may have moved its characters, so the module's pointer is written anew.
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
      // The event now counts as a real announcement; a second one for the same clock is queued
      // instead of overwriting it.
      guess->initial = false;
      state.initial_pending = false;
      return;
    }
  }
  queueEvent(e);
}

void Instance::initialStatuses() {
  const uint32_t now = m_context.clock;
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
