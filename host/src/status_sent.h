// The host's answer to HOST_PIN_STATUS, inline in every file that answers
// it: the router's short way (Instance::quickStatus) runs it at each status
// a module sends, where a call less is a good part of the cost. Only the
// answering files include it; nothing outside host/src sees it.
#pragma once

#include "host/engine_observer.h"
#include "host/instance.h"

namespace host {

inline void Instance::statusSent(int32_t pin, int32_t status, uint32_t stamp) {
  if (EngineObserver* o = m_context.observer) o->onStatusSent(*this, pin, status, stamp, m_clock);
  if (pin < 0 || static_cast<size_t>(pin) >= m_pins.size() || m_pins[pin].direction != DR_OUT) return;
  auto& state = m_pin_state[pin];
  state.status = status;
  state.transmitted = true;
  ++state.statuses_sent;
  const Transmission t{pin, status, stamp};
  // Nobody reads the value it carries: nothing to wait for.
  if (m_transmissions.empty() && !heard(pin)) {
    noteRouted(state, t);
    return;
  }
  if (m_transmissions.size() == m_transmissions.capacity()) flushTransmissions();
  m_transmissions.push_back(t);
  if (m_resolve_at_once) flushTransmissions();
}

inline bool Instance::quickStatus(int32_t pin, int32_t status, void* stamp) {
  if (!m_transmissions.empty() || m_calls.enabled()) return false;
  if (m_slot && m_slot->direct) catchUp();
  statusSent(pin, status, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(stamp)));
  return true;
}

}  // namespace host
