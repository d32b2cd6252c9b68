// The output side of one instance: what the module announced and wrote.
// The statuses it sends (HOST_PIN_STATUS), each handed with the value its
// output then holds to the output's status route, which the patch owns;
// the value watches a recorder learns a non-sample pin's changes from; the
// module's requests to sleep. It reads what the module wrote and never
// writes the module's outputs or anything of another instance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/engine_context.h"
#include "host/engine_observer.h"
#include "host/pin_table.h"
#include "host/run_slot.h"

namespace host {

class Instance;
class StatusRoute;

class OutputSide {
 public:
  struct ValueChange {
    uint32_t clock;
    float value;
  };

  // `owner` is the instance the observer is told of; all outlive the
  // output side.
  OutputSide(PinTable& table, const EngineContext& context, SlotHold& slot, const Instance& owner)
      : m_table(table), m_context(context), m_slot(slot), m_owner(owner) {}

  // Room for every pin of the finished table.
  void sizeTo(int32_t pins) { m_outputs.assign(static_cast<size_t>(pins), OutputState{}); }
  // The value an announced output carries is the one it holds at the call
  // (the second interface), not the one it holds once the call returns.
  void resolveAtOnce() { m_resolve_at_once = true; }
  // Room for the traffic of a running patch, reserved at open.
  void reserve();

  // --- connections ---
  // The patch's route of the output's statuses; set before open.
  void routeThrough(int32_t output, StatusRoute& route) { m_outputs.at(static_cast<size_t>(output)).route = &route; }
  // Null until the patch routes the output.
  StatusRoute* route(int32_t output) const { return m_outputs.at(static_cast<size_t>(output)).route; }
  // A watched pin counts as connected, as a scope on it would in the host.
  void watch(int32_t pin) { m_outputs[static_cast<size_t>(pin)].watched = true; }
  bool connected(int32_t pin) const {
    const OutputState& out = m_outputs[static_cast<size_t>(pin)];
    return out.route != nullptr || out.watched;
  }

  // --- what the module announced ---
  // A HOST_PIN_STATUS, sent for the stamp at the instance's clock. Inline:
  // on the path of every status.
  void statusSent(int32_t pin, int32_t status, uint32_t stamp, uint32_t clock);
  // Statuses wait for the values they carry.
  bool waiting() const { return !m_transmissions.empty(); }
  // Routes the statuses sent so far with the values the outputs hold now.
  void flushTransmissions();
  // After a call into the module: what the host learns at that clock.
  void afterModuleCall(uint32_t learned_at) {
    if (!m_transmissions.empty()) flushTransmissions();
    if (!m_watches.empty()) learnValues(learned_at);
  }

  // --- value watches: how a recorder learns a non-sample pin's changes ---
  int32_t addValueWatch(int32_t pin, bool gui);
  bool watchesValues() const { return !m_watches.empty(); }
  float watchedValue(int32_t watch) const { return m_watches.at(static_cast<size_t>(watch)).last; }
  // Changes noted so far, in the order learnt (not always in clock order).
  std::vector<ValueChange>& watchedChanges(int32_t watch) { return m_watches.at(static_cast<size_t>(watch)).changes; }
  // A GUI pin's value changed at that clock.
  void noteGuiValue(int32_t index, uint32_t clock);

  // --- sleep ---
  void sleepAsked(uint32_t clock);
  bool sleepRequested() const { return m_sleep_requested; }
  void clearSleepRequest() { m_sleep_requested = false; }

 private:
  // A status sent for an output whose value the host reads once the module
  // has written it: at its next callback or when its call returns.
  struct Transmission {
    int32_t pin;
    int32_t status;
    uint32_t stamp;
  };
  struct OutputState {
    StatusRoute* route = nullptr;        // outputs: the connected inputs, the patch's; null: none
    bool watched = false;                // recorded, so connected
    bool routed = false;                 // a status has gone to the route
    int32_t routed_status = PS_QUIET;    // the last one, and its stamp
    uint32_t routed_stamp = 0;
  };
  struct ValueWatch {
    int32_t pin;
    bool gui;
    float last;
    std::vector<ValueChange> changes;
  };

  // Notes the status as the output's last routed one; true for a repeat.
  static bool noteRouted(OutputState& out, const Transmission& t) {
    // The same streaming or quiet status for the same sample again changes
    // nothing the inputs hear; a change once always carries a new value.
    const bool repeat = out.routed && t.status != PS_CHANGED_ONCE && t.status == out.routed_status &&
                        t.stamp == out.routed_stamp;
    out.routed = true;
    out.routed_status = t.status;
    out.routed_stamp = t.stamp;
    return repeat;
  }
  // Whether anything hears the output's statuses: a connected input or a
  // watch of its value.
  bool heard(int32_t pin) const {
    if (m_outputs[static_cast<size_t>(pin)].route) return true;
    for (const auto& w : m_watches)
      if (!w.gui && w.pin == pin) return true;
    return false;
  }
  void route(const Transmission& t);
  void learnValues(uint32_t clock);
  // Notes a change of the watched value at that clock, if it changed.
  void learnValue(ValueWatch& watch, uint32_t clock);
  float hostValue(const ValueWatch& w) const;

  PinTable& m_table;
  const EngineContext& m_context;
  SlotHold& m_slot;
  const Instance& m_owner;
  std::vector<OutputState> m_outputs;  // by pin
  std::vector<Transmission> m_transmissions;
  std::vector<ValueWatch> m_watches;
  bool m_resolve_at_once = false;
  bool m_sleep_requested = false;
};

inline void OutputSide::statusSent(int32_t pin, int32_t status, uint32_t stamp, uint32_t clock) {
  // A call after a status means the module has written what it announced.
  if (!m_transmissions.empty()) flushTransmissions();
  if (EngineObserver* o = m_context.observer) o->onStatusSent(m_owner, pin, status, stamp, clock);
  if (!m_table.valid(pin) || m_table.info(pin).direction != DR_OUT) return;
  PinTable::PinState& state = m_table.state(pin);
  state.status = status;
  state.transmitted = true;
  ++state.statuses_sent;
  const Transmission t{pin, status, stamp};
  // Nobody reads the value it carries: nothing to wait for.
  if (!heard(pin)) {
    noteRouted(m_outputs[static_cast<size_t>(pin)], t);
    return;
  }
  m_transmissions.push_back(t);
  if (m_resolve_at_once) flushTransmissions();
}

}  // namespace host
