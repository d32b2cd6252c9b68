// The input feed of one instance: what reaches the module's inputs and
// when. The sources of unconnected sample inputs (constants, signals,
// recorded samples, each from a clock on), the events queued for delivery
// (values, texts, statuses set by a tool, the statuses of open, those the
// patch's status routes bring from connected outputs), and the connection
// of each input to the output that feeds it. It writes the pin table's
// inputs and queues; it never calls the module, which the drivers do.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/engine_context.h"
#include "host/pending_events.h"
#include "host/pin_table.h"
#include "host/run_slot.h"

namespace host {

// A signal generator for a sample input: value at a sample clock.
using Signal = std::function<float(uint32_t clock)>;

class InputFeed {
 public:
  // All three outlive the feed.
  InputFeed(PinTable& table, const EngineContext& context, SlotHold& slot)
      : m_table(table), m_context(context), m_slot(slot) {}

  // Room for every pin of the finished table.
  void sizeTo(int32_t pins) { m_inputs.assign(static_cast<size_t>(pins), InputState{}); }

  // --- connections, made by the patch before open ---
  // The output of another instance's table feeds the input.
  void connect(int32_t input, const PinTable& from, int32_t output);
  bool connected(int32_t input) const {
    return m_table.valid(input) && m_inputs[static_cast<size_t>(input)].upstream != nullptr;
  }
  // Connected sample inputs share the buffer of their output.
  void linkBuffers();

  // --- values, texts and streams (at the clock given, or the patch's) ---
  void set(int32_t pin, double value, std::optional<uint32_t> at);
  void setText(int32_t pin, const std::string& text, std::optional<uint32_t> at);
  void stream(int32_t pin, Signal signal, std::optional<uint32_t> at);
  // The samples from the clock on, the last one held afterwards.
  void streamSamples(int32_t pin, std::vector<float> samples, std::optional<uint32_t> at);
  // An EV_PIN_CHANGE with this status and no change of value.
  void sendStatus(int32_t pin, int32_t status, std::optional<uint32_t> at);

  // --- open ---
  // Before the module opens: constant sources for unconnected sample
  // inputs, values in the variables of the other inputs, buffer addresses
  // in sample variables; room for a running patch's events.
  void prepare();
  // From now on a value set is an event at its clock.
  void markOpen() { m_open = true; }
  // After every instance opened: the status of every input, at the clock.
  void initialStatuses();

  // --- each block ---
  // Whether any sample input takes its samples from the host.
  bool fills() const { return !m_unconnected_sample_inputs.empty(); }
  void fillInputs(uint32_t block_clock, int32_t count);
  PendingEvents& events() { return m_events; }
  const PendingEvents& events() const { return m_events; }
  // The event's value, text and status into the pin table as it is
  // delivered; into the pin's variables too unless the module stores them.
  enum class Variables { Write, ModuleStores };
  void deliverValue(const PendingEvent& e, Variables variables);
  // A status from the connected output for one of the inputs.
  void receiveStatus(const PendingEvent& e);
  // An event for the module at its stamp (its own, or the host's).
  void queue(const PendingEvent& e) {
    m_events.add(e);
    m_slot.leave();
  }

 private:
  // Where an unconnected sample input's samples come from, from a clock on.
  struct Source {
    enum class Kind { Constant, Signal, Samples } kind = Kind::Constant;
    uint32_t from = 0;
    float value = 0.0f;                                 // Constant
    host::Signal signal;                                // Signal: one call per sample
    std::shared_ptr<const std::vector<float>> samples;  // Samples from `from` on, the last held
  };
  struct InputState {
    std::vector<Source> sources;               // unconnected sample inputs, by start clock
    int32_t initial_status = PS_CHANGED_ONCE;  // delivered after open
    bool initial_pending = false;              // connected: the open-time status is still queued
    const PinTable* upstream = nullptr;        // connected: the output's table and pin
    int32_t upstream_pin = -1;
  };

  // Writes the source's samples for [clock, clock + n) into out.
  static void produce(const Source& source, uint32_t clock, float* out, int32_t n);
  void addSource(int32_t pin, Source source, int32_t status, std::optional<uint32_t> at);
  PinTable& m_table;
  const EngineContext& m_context;
  SlotHold& m_slot;
  std::vector<InputState> m_inputs;  // by pin; outputs keep theirs empty
  std::vector<int32_t> m_unconnected_sample_inputs;
  PendingEvents m_events;
  std::vector<std::string> m_event_texts;  // texts of queued DT_STRING changes
  bool m_open = false;
};

}  // namespace host
