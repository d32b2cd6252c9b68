// The host's side of an instance's outputs: the statuses the module sends,
// routed to the connected inputs with the values they carry, the value
// watches a recorder learns changes from, and requests to sleep. It reads
// what the module wrote and never writes the module's own outputs.
#include <cstring>

#include "host/engine_observer.h"
#include "host/host_error.h"
#include "host/instance.h"

namespace host {
namespace {

// Compares bits, not values: a NaN equals an identical NaN and is not reported as a change at
// every look, while 0.0 and -0.0 count as different.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

void Instance::flushTransmissions() {
  for (const Transmission& t : m_transmissions) route(t);
  m_transmissions.clear();
}

// noteRouted runs first, even when nobody hears the pin. The value is read here, at routing, so an
// event carries what the variable holds now under the stamp of the transmission. Sample outputs
// carry a status only and leave before the watches.
void Instance::route(const Transmission& t) {
  auto& out = m_pin_state[t.pin];
  if (noteRouted(out, t) || !heard(t.pin)) return;
  const bool has_value = m_pins[t.pin].datatype != DT_FSAMPLE;
  const double value = has_value ? variableValue(t.pin) : 0.0;
  PendingEvent e;
  e.time_stamp = t.stamp;
  e.type = EV_PIN_CHANGE;
  e.value1 = t.status;
  e.has_value = has_value;
  e.value = value;
  for (auto& [instance, input] : out.downstream) {
    // One event serves all the connected inputs; only the pin number changes between them.
    e.ptr = input;
    instance->receiveStatus(e);
  }
  if (!has_value) return;
  for (auto& w : m_watches) {
    if (w.gui || w.pin != t.pin) continue;
    // Setting last keeps learnValues from recording the same value a second time. There is no
    // comparison here, so a status sent with an unchanged value is still recorded.
    w.last = static_cast<float>(value);
    w.changes.push_back(ValueChange{t.stamp, w.last});
  }
}

float Instance::hostValue(const ValueWatch& w) const {
  if (w.gui)
    return m_gui_pins[static_cast<size_t>(w.pin)].datatype == DT_FLOAT ? guiValueFloat(w.pin)
                                                                       : static_cast<float>(guiValueInt(w.pin));
  // An input's value comes from the host's own state, not from the module's variable.
  if (m_pins[w.pin].direction == DR_IN) return static_cast<float>(m_pin_state[w.pin].value);
  return static_cast<float>(variableValue(w.pin));
}

// The clock is the moment the difference was noticed; several writes between two looks leave one
// change, the last.
void Instance::learnValue(ValueWatch& w, uint32_t clock) {
  const float v = hostValue(w);
  if (sameBits(v, w.last)) return;
  w.last = v;
  w.changes.push_back(ValueChange{clock, v});
}

void Instance::learnValues(uint32_t clock) {
  for (auto& w : m_watches)
    if (!w.gui || static_cast<size_t>(w.pin) < m_gui_pins.size()) learnValue(w, clock);
}

void Instance::noteGuiValue(int32_t index, uint32_t clock) {
  for (auto& w : m_watches)
    if (w.gui && w.pin == index) learnValue(w, clock);
}

// Returns the watch's position in m_watches. The present value becomes the starting point without
// being recorded, so changes holds only what happens afterwards.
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

// Only notes the request and tells the observer, if there is one; the instance is not put to sleep
// here.
void Instance::sleepAsked() {
  m_sleep_requested = true;
  if (EngineObserver* o = m_context.observer) o->onSleepAsked(*this, m_clock);
}

}  // namespace host
