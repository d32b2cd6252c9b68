// The output side: the statuses the module sends, handed with the values
// they carry to the patch's status routes, the value watches a recorder
// learns changes from, and requests to sleep. It reads what the module
// wrote; it never writes the module's outputs, and reaches other instances
// only through the routes it is handed.
#include "host/output_side.h"

#include <cstring>

#include "host/host_error.h"
#include "host/status_route.h"

namespace host {
namespace {

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Room reserved at open; a patch that needs more grows once and keeps it.
constexpr size_t kReservedTransmissions = 8;
// Room a value watch keeps for the changes of one block.
constexpr size_t kReservedChanges = 16;

}  // namespace

void OutputSide::reserve() {
  m_transmissions.reserve(kReservedTransmissions);
  for (auto& w : m_watches) w.changes.reserve(kReservedChanges);
}

void OutputSide::flushTransmissions() {
  for (const Transmission& t : m_transmissions) route(t);
  m_transmissions.clear();
}

void OutputSide::route(const Transmission& t) {
  OutputState& out = m_outputs[static_cast<size_t>(t.pin)];
  if (noteRouted(out, t) || !heard(t.pin)) return;
  const bool has_value = m_table.info(t.pin).datatype != DT_FSAMPLE;
  const double value = has_value ? m_table.variableValue(t.pin) : 0.0;
  PendingEvent e;
  e.time_stamp = t.stamp;
  e.type = EV_PIN_CHANGE;
  e.value1 = t.status;
  e.has_value = has_value;
  e.value = value;
  if (out.route) out.route->deliver(e);
  if (!has_value) return;
  for (auto& w : m_watches) {
    if (w.gui || w.pin != t.pin) continue;
    w.last = static_cast<float>(value);
    w.changes.push_back(ValueChange{t.stamp, w.last});
  }
}

float OutputSide::hostValue(const ValueWatch& w) const {
  if (w.gui)
    return m_table.guiAt(w.pin).datatype == DT_FLOAT ? m_table.guiValueFloat(w.pin)
                                                     : static_cast<float>(m_table.guiValueInt(w.pin));
  if (m_table.info(w.pin).direction == DR_IN) return static_cast<float>(m_table.state(w.pin).value);
  return static_cast<float>(m_table.variableValue(w.pin));
}

void OutputSide::learnValue(ValueWatch& w, uint32_t clock) {
  const float v = hostValue(w);
  if (sameBits(v, w.last)) return;
  w.last = v;
  w.changes.push_back(ValueChange{clock, v});
}

void OutputSide::learnValues(uint32_t clock) {
  for (auto& w : m_watches)
    if (!w.gui || w.pin < m_table.guiPinCount()) learnValue(w, clock);
}

void OutputSide::noteGuiValue(int32_t index, uint32_t clock) {
  for (auto& w : m_watches)
    if (w.gui && w.pin == index) learnValue(w, clock);
}

int32_t OutputSide::addValueWatch(int32_t pin, bool gui) {
  if (gui ? !m_table.validGui(pin) : !m_table.valid(pin))
    throw HostError(m_table.owner() + ": no " + std::string(gui ? "GUI pin " : "pin ") + std::to_string(pin));
  m_slot.leave();
  ValueWatch w{pin, gui, 0.0f, {}};
  w.last = hostValue(w);
  w.changes.reserve(kReservedChanges);
  m_watches.push_back(std::move(w));
  return static_cast<int32_t>(m_watches.size() - 1);
}

void OutputSide::sleepAsked(uint32_t clock) {
  m_sleep_requested = true;
  if (EngineObserver* o = m_context.observer) o->onSleepAsked(m_owner, clock);
}

}  // namespace host
