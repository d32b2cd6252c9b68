// The timeline: changes kept in clock order, made or handed on when the
// patch's block loop asks. It runs no block and reads no clock of its own:
// the loop tells it where it stands.
#include "host/timeline.h"

#include <algorithm>
#include <utility>

namespace host {

// After those of the same clock already given, so that they are made in turn.
void Timeline::at(uint32_t clock, Change change) {
  const auto first_unmade = m_changes.begin() + static_cast<std::ptrdiff_t>(m_next);
  const auto place = std::upper_bound(first_unmade, m_changes.end(), clock,
                                      [](uint32_t c, const Entry& e) { return c < e.clock; });
  m_changes.insert(place, Entry{clock, std::move(change)});
}

void Timeline::setGuiValue(Instance& instance, int32_t index, float value, uint32_t clock) {
  at(clock, [&instance, index, value] { instance.setGuiValueFloat(index, value); });
}

void Timeline::setGuiValue(Instance& instance, int32_t index, int32_t value, uint32_t clock) {
  at(clock, [&instance, index, value] { instance.setGuiValueInt(index, value); });
}

void Timeline::changeTransport(uint32_t clock, TransportChange change) {
  at(clock, [this, clock, change = std::move(change)] { change(m_transport, clock); });
}

void Timeline::set(Instance& instance, int32_t pin, double value, uint32_t clock) {
  m_events.push_back([&instance, pin, value, clock] { instance.set(pin, value, clock); });
}

void Timeline::setText(Instance& instance, int32_t pin, std::string text, uint32_t clock) {
  m_events.push_back([&instance, pin, text = std::move(text), clock] { instance.setText(pin, text, clock); });
}

void Timeline::stream(Instance& instance, int32_t pin, Signal signal, uint32_t clock) {
  m_events.push_back([&instance, pin, signal = std::move(signal), clock] { instance.stream(pin, signal, clock); });
}

void Timeline::sendStatus(Instance& instance, int32_t pin, int32_t status, uint32_t clock) {
  m_events.push_back([&instance, pin, status, clock] { instance.sendStatus(pin, status, clock); });
}

void Timeline::applyDue(uint32_t clock) {
  if (!m_events.empty()) {
    // Taken out first: an event handed on may time another.
    std::vector<Change> events;
    events.swap(m_events);
    for (const Change& hand_on : events) hand_on();
  }
  // By index: a change made may time another, even at this clock.
  while (m_next < m_changes.size() && m_changes[m_next].clock <= clock) {
    const Change change = std::move(m_changes[m_next].change);
    ++m_next;
    change();
  }
  if (m_next == m_changes.size()) {
    m_changes.clear();
    m_next = 0;
  }
}

uint32_t Timeline::samplesBeforeNext(uint32_t clock) const {
  if (m_next == m_changes.size()) return kNothingDue;
  const uint32_t next = m_changes[m_next].clock;
  return next > clock ? next - clock : 1;
}

}  // namespace host
