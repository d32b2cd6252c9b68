// The patch's timeline: every change a caller times at a sample clock, kept
// until the patch's block loop (Patch::run) reaches it. It holds changes and
// makes them when the loop asks; it never runs a block, and it reaches an
// instance only through the instance's public inputs and GUI pins.
//
// Two kinds of change:
// - Between blocks (GUI pin values, transport changes, any call at a
//   clock): the block before ends at the clock, the change is made, the
//   next block starts there. Changes of one clock are made in the order
//   given.
// - Within a block (pin values, texts, streams, statuses): handed to the
//   instance's events, in the order given, when the patch next runs, and
//   delivered by its driver at their sample inside a block. They end no
//   block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/instance.h"
#include "host/transport.h"

namespace host {

class Timeline {
 public:
  using Change = std::function<void()>;
  using TransportChange = std::function<void(Transport& transport, uint32_t clock)>;

  explicit Timeline(Transport& transport) : m_transport(transport) {}

  // --- between blocks ---
  void at(uint32_t clock, Change change);
  void setGuiValue(Instance& instance, int32_t index, float value, uint32_t clock);
  void setGuiValue(Instance& instance, int32_t index, int32_t value, uint32_t clock);
  // The change is handed the patch's transport and its own clock.
  void changeTransport(uint32_t clock, TransportChange change);

  // --- within a block (for an open patch) ---
  void set(Instance& instance, int32_t pin, double value, uint32_t clock);
  void setText(Instance& instance, int32_t pin, std::string text, uint32_t clock);
  void stream(Instance& instance, int32_t pin, Signal signal, uint32_t clock);
  void sendStatus(Instance& instance, int32_t pin, int32_t status, uint32_t clock);

  // --- driven by the patch's block loop, at a block's start ---
  // Hands the held events to their instances, then makes the changes due at
  // or before the clock.
  void applyDue(uint32_t clock);
  // Samples from the clock to the next change between blocks (at least 1
  // after applyDue), or kNothingDue.
  static constexpr uint32_t kNothingDue = 0xFFFFFFFFu;
  uint32_t samplesBeforeNext(uint32_t clock) const;
  // Changes between blocks not made yet, and events not handed on yet.
  size_t pending() const { return m_changes.size() - m_next + m_events.size(); }

 private:
  struct Entry {
    uint32_t clock;
    Change change;
  };

  Transport& m_transport;
  std::vector<Entry> m_changes;  // in clock order; those before m_next are made
  size_t m_next = 0;
  std::vector<Change> m_events;  // in the order given, until the patch runs
};

}  // namespace host
