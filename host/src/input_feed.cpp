// The input feed: values, texts and streams set by a tool or a patch, the
// samples of unconnected sample inputs, the statuses of open, and the
// statuses connected outputs announce, queued for the driver to deliver.
// It writes inputs into the pin table and queues events; it never calls
// the module and never touches an output.
#include "host/input_feed.h"

#include <algorithm>

#include "host/host_error.h"

namespace host {
namespace {

// Whether a comes at or before b on the 32-bit sample clock.
bool atOrBefore(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) <= 0; }

// Room reserved at open; a patch that needs more grows once and keeps it.
constexpr size_t kReservedEvents = 16;

PendingEvent pinChange(uint32_t stamp, int32_t pin, int32_t status) {
  PendingEvent e;
  e.time_stamp = stamp;
  e.type = EV_PIN_CHANGE;
  e.value1 = status;
  e.ptr = pin;
  return e;
}

}  // namespace

void InputFeed::connect(int32_t input, const PinTable& from, int32_t output) {
  InputState& state = m_inputs.at(static_cast<size_t>(input));
  state.upstream = &from;
  state.upstream_pin = output;
}

void InputFeed::linkBuffers() {
  for (int32_t i = 0; i < m_table.size(); ++i) {
    const InputState& input = m_inputs[static_cast<size_t>(i)];
    if (input.upstream && m_table.info(i).datatype == DT_FSAMPLE)
      m_table.state(i).buffer = input.upstream->state(input.upstream_pin).buffer;
  }
}

void InputFeed::prepare() {
  m_unconnected_sample_inputs.clear();
  for (int32_t i = 0; i < m_table.size(); ++i) {
    InputState& input = m_inputs[static_cast<size_t>(i)];
    const PinInfo& pin = m_table.info(i);
    if (pin.direction != DR_IN) continue;
    if (pin.datatype == DT_FSAMPLE) {
      if (input.upstream) continue;
      m_unconnected_sample_inputs.push_back(i);
      if (input.sources.empty()) {
        Source source;
        source.value = static_cast<float>(m_table.state(i).value);
        input.sources.push_back(std::move(source));
      }
    } else {
      m_table.writeVariable(i, input.upstream ? input.upstream->variableValue(input.upstream_pin)
                                              : m_table.state(i).value);
    }
  }
  m_table.writeBuffersIntoVariables();
  m_events.reserve(kReservedEvents);
}

void InputFeed::set(int32_t pin, double value, std::optional<uint32_t> at) {
  m_table.check(pin);
  if (m_table.info(pin).direction != DR_IN)
    throw HostError(m_table.owner() + ": pin " + m_table.info(pin).label + " is an output");
  InputState& input = m_inputs[static_cast<size_t>(pin)];
  PinTable::PinState& state = m_table.state(pin);
  if (!m_open) {
    state.value = value;
    input.sources.clear();
    state.constant_extent = 0;
    input.initial_status = PS_CHANGED_ONCE;
    return;
  }
  const uint32_t t = at.value_or(m_context.clock);
  PendingEvent e = pinChange(t, pin, PS_CHANGED_ONCE);
  if (m_table.info(pin).datatype == DT_FSAMPLE) {
    Source source;
    source.from = t;
    source.value = static_cast<float>(value);
    input.sources.push_back(std::move(source));
  } else {
    e.has_value = true;
    e.value = value;
  }
  queue(e);
}

void InputFeed::setText(int32_t pin, const std::string& text, std::optional<uint32_t> at) {
  m_table.check(pin);
  if (m_table.info(pin).datatype != DT_STRING)
    throw HostError(m_table.owner() + ": pin " + m_table.info(pin).label + " is not a text pin");
  if (!m_open) {
    m_table.setText(pin, text);
    return;
  }
  PendingEvent e = pinChange(at.value_or(m_context.clock), pin, PS_CHANGED_ONCE);
  e.text = static_cast<int32_t>(m_event_texts.size());
  m_event_texts.push_back(text);
  queue(e);
}

void InputFeed::addSource(int32_t pin, Source source, int32_t status, std::optional<uint32_t> at) {
  m_table.check(pin);
  const PinInfo& info = m_table.info(pin);
  if (info.datatype != DT_FSAMPLE || info.direction != DR_IN)
    throw HostError(m_table.owner() + ": pin " + info.label + " is not a sample input");
  InputState& input = m_inputs[static_cast<size_t>(pin)];
  m_table.state(pin).constant_extent = 0;
  if (!m_open) {
    source.from = 0;
    input.sources.clear();
    input.sources.push_back(std::move(source));
    input.initial_status = status;
    return;
  }
  const uint32_t t = at.value_or(m_context.clock);
  source.from = t;
  input.sources.push_back(std::move(source));
  queue(pinChange(t, pin, status));
}

void InputFeed::stream(int32_t pin, Signal signal, std::optional<uint32_t> at) {
  Source source;
  source.kind = Source::Kind::Signal;
  source.signal = std::move(signal);
  addSource(pin, std::move(source), PS_STREAMING, at);
}

void InputFeed::streamSamples(int32_t pin, std::vector<float> samples, std::optional<uint32_t> at) {
  Source source;
  source.kind = Source::Kind::Samples;
  source.samples = std::make_shared<const std::vector<float>>(std::move(samples));
  addSource(pin, std::move(source), PS_STREAMING, at);
}

void InputFeed::sendStatus(int32_t pin, int32_t status, std::optional<uint32_t> at) {
  m_table.check(pin);
  queue(pinChange(at.value_or(m_context.clock), pin, status));
}

void InputFeed::produce(const Source& source, uint32_t clock, float* out, int32_t n) {
  switch (source.kind) {
    case Source::Kind::Constant:
      std::fill(out, out + n, source.value);
      return;
    case Source::Kind::Signal:
      for (int32_t k = 0; k < n; ++k) out[k] = source.signal(clock + static_cast<uint32_t>(k));
      return;
    case Source::Kind::Samples: {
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

void InputFeed::fillInputs(uint32_t block_clock, int32_t count) {
  const uint32_t end = block_clock + static_cast<uint32_t>(count);
  for (int32_t i : m_unconnected_sample_inputs) {
    PinTable::PinState& state = m_table.state(i);
    auto& sources = m_inputs[static_cast<size_t>(i)].sources;
    // Keep only the source in force at the block's start and those after it.
    size_t stale = 0;
    while (stale + 1 < sources.size() && atOrBefore(sources[stale + 1].from, block_clock)) ++stale;
    if (stale) {
      sources.erase(sources.begin(), sources.begin() + static_cast<std::ptrdiff_t>(stale));
      state.constant_extent = 0;
    }
    if (sources.empty()) continue;
    const bool one_for_block = sources.size() == 1 || !atOrBefore(sources[1].from, end - 1);
    if (one_for_block && sources[0].kind == Source::Kind::Constant) {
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

void InputFeed::deliverValue(const PendingEvent& e, Variables variables) {
  const int32_t pin = static_cast<int32_t>(e.ptr);
  if (e.type != EV_PIN_CHANGE || !m_table.valid(pin)) return;
  PinTable::PinState& state = m_table.state(pin);
  if (e.initial) m_inputs[static_cast<size_t>(pin)].initial_pending = false;
  if (e.has_value) {
    if (variables == Variables::Write)
      m_table.writeVariable(pin, e.value);
    else
      state.value = e.value;
  }
  if (e.text >= 0) {
    m_table.setText(pin, m_event_texts[static_cast<size_t>(e.text)]);
    if (variables == Variables::Write) m_table.writeBuffersIntoVariables();
  }
  state.status = e.value1;
}

// At open the host cannot know a connected input's status: the output
// announces it only when its own module first runs. An announcement for the
// open clock takes the place of the host's guess in the input's queue, so
// the module hears its input's status once, in pin order, instead of a guess
// and then a correction (which a chain of modules would multiply).
void InputFeed::receiveStatus(const PendingEvent& e) {
  InputState& input = m_inputs[static_cast<size_t>(e.ptr)];
  if (input.initial_pending) {
    if (PendingEvent* guess = m_events.findInitial(e.ptr, e.time_stamp)) {
      guess->value1 = e.value1;
      guess->has_value = e.has_value;
      guess->value = e.value;
      guess->initial = false;
      input.initial_pending = false;
      return;
    }
  }
  queue(e);
}

void InputFeed::initialStatuses() {
  const uint32_t now = m_context.clock;
  for (int32_t i = 0; i < m_table.size(); ++i) {
    const PinInfo& pin = m_table.info(i);
    if (pin.direction != DR_IN) continue;
    InputState& input = m_inputs[static_cast<size_t>(i)];
    PendingEvent e = pinChange(now, i, input.initial_status);
    if (input.upstream) {
      const PinTable::PinState& out = input.upstream->state(input.upstream_pin);
      e.value1 = out.transmitted ? out.status : PS_CHANGED_ONCE;
      e.initial = true;
      input.initial_pending = true;
      if (pin.datatype != DT_FSAMPLE) {
        e.has_value = true;
        e.value = input.upstream->variableValue(input.upstream_pin);
      }
    } else if (pin.datatype != DT_FSAMPLE && pin.datatype != DT_STRING) {
      // Written again with the first event: a module may reset its input
      // variables in open until the host delivers their values.
      e.has_value = true;
      e.value = m_table.state(i).value;
    }
    queue(e);
  }
}

}  // namespace host
