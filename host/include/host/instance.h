// One module instance in a patch, as the host holds it: its pins, their
// buffers and values, the events waiting for it, and the host's answers.
// The interface-specific part (how the halves are created, called and
// closed) lives in the derived classes.
//
// After open, the host's side of a block allocates nothing and takes no
// lock: events are queued into reserved room, constant inputs are written
// once per change, and the call log is off unless a test turns it on.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/call_log.h"
#include "host/callback_router.h"
#include "host/engine_context.h"
#include "host/pending_events.h"
#include "host/pin_info.h"
#include "host/plugin_file.h"

namespace host {

class Instance;

// The patch's compact view of one instance, kept in signal order in one
// array so that a block of instances with nothing to deliver is a run of
// plain calls. Valid while the patch is open.
struct RunSlot {
  using Process = void(SE_CALL*)(void* module, int32_t start, int32_t count);
  Process process = nullptr;     // the process entry, for a direct call
  void* module = nullptr;        // its first argument
  const HalfLink* link = nullptr;
  Instance* instance = nullptr;
  bool direct = false;           // the whole block is one call and nothing else
  bool called_back = false;      // the module called the host during that call
};

// What a test or patch lets the host answer differently from the truth.
struct HostAnswers {
  std::optional<int32_t> pin_count;       // HOST_PIN_COUNT
  int32_t extra_duplicate_pins = 0;       // pins held beyond the declared ones
  std::map<int32_t, bool> connected;      // HOST_IS_CONNECTED per pin
  bool make_gui = true;                   // create the GUI half where there is one
  int32_t gui_initialise_index = 0;       // index of GUI_INITIALISE (1: loaded)
};

// A signal generator for a sample input: value at a sample clock.
using Signal = std::function<float(uint32_t clock)>;

// The buffer size past the block that the host keeps as a guard zone.
constexpr int32_t kGuardSamples = 16;

// A GUI pin as its half added it.
struct GuiPinInfo {
  std::string name;
  int32_t datatype = 0;
  int32_t direction = DR_IN;
};

class Instance {
 public:
  Instance(EngineContext& context, std::shared_ptr<PluginFile> file, std::string name, HostAnswers answers);
  virtual ~Instance();

  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // --- description ---
  const std::string& name() const { return m_name; }
  const PluginFile& file() const { return *m_file; }
  Interface interface() const { return m_file->interface(); }
  virtual std::string moduleName() const = 0;
  virtual std::string moduleId() const = 0;
  const std::vector<PinInfo>& pins() const { return m_pins; }
  // The pin with that label; occurrence counts repeated labels from 0.
  int32_t pin(const std::string& label, int occurrence = 0) const;

  // --- inputs (take effect at the clock given, or at the current clock) ---
  void set(int32_t pin, double value, std::optional<uint32_t> at = {});
  void set(const std::string& label, double value, std::optional<uint32_t> at = {}) {
    set(pin(label), value, at);
  }
  void setText(int32_t pin, const std::string& text, std::optional<uint32_t> at = {});
  void stream(int32_t pin, Signal signal, std::optional<uint32_t> at = {});
  // Streams the samples from the clock on, holding the last one afterwards.
  void streamSamples(int32_t pin, std::vector<float> samples, std::optional<uint32_t> at = {});
  // An EV_PIN_CHANGE with this status and no change of value.
  void sendStatus(int32_t pin, int32_t status, std::optional<uint32_t> at = {});

  // --- outputs ---
  const float* buffer(int32_t pin) const;
  // A buffer the caller may write; a constant input is written again before
  // the next block.
  float* mutableBuffer(int32_t pin);
  int32_t lastStatus(int32_t pin) const { return m_pin_state.at(pin).status; }
  // HOST_PIN_STATUS calls the module made for the pin.
  uint64_t statusesSent(int32_t pin) const { return m_pin_state.at(pin).statuses_sent; }
  // Value of a non-sample pin variable (choice, bool, float, word).
  double variableValue(int32_t pin) const;
  // A watched output counts as connected, as a scope on it would in the host.
  void watch(int32_t pin);

  // --- the GUI half's pins, held by the host (none without a GUI half) ---
  virtual bool hasGui() const { return false; }
  int32_t guiPinCount() const { return static_cast<int32_t>(m_gui_pins.size()); }
  GuiPinInfo guiPin(int32_t index) const;
  float guiValueFloat(int32_t index) const;
  int32_t guiValueInt(int32_t index) const;
  // HOST_GUI_SET_VALUE calls the GUI half made for the pin.
  uint64_t guiValuesSet(int32_t index) const { return m_gui_pins.at(index).values_set; }
  // Sets the value and tells the GUI half.
  virtual void setGuiValueFloat(int32_t index, float value);
  virtual void setGuiValueInt(int32_t index, int32_t value);

  // --- host state ---
  CallLog& calls() { return m_calls; }
  const CallLog& calls() const { return m_calls; }
  HostAnswers& answers() { return m_answers; }
  uint32_t clock() const;
  bool sleeping() const { return m_sleeping; }
  uint64_t samplesSlept() const { return m_samples_slept; }
  bool isOpen() const { return m_open; }
  // Whether the module's halves are still there (none after close).
  virtual bool isAlive() const = 0;
  // Closes every half now; the instance keeps its place and runs no more.
  virtual void close() = 0;

  // --- raw access for tools that speak the interface themselves ---
  // The dispatcher of the DSP half (the opcodes of the file's interface).
  virtual int32_t dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr,
                           float f = 0.0f) = 0;
  // The GUI half's dispatcher; HostError without a GUI half.
  virtual int32_t guiDispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr,
                              float f = 0.0f);
  // The halves' host-facing records (SEM_MODULE or SEP_MODULE; SEGUI_MODULE),
  // null once closed or absent.
  virtual const void* dspRecord() const = 0;
  virtual const void* guiRecord() const { return nullptr; }
  // Closes one half now; the other runs on.
  virtual void closeDsp() = 0;
  virtual void closeGui() {}
  // Calls the process entry once over [start, start + count) at the current
  // clock, as the engine calls it, without delivering or filling anything:
  // for tools that measure the module alone.
  virtual void processNow(int32_t start, int32_t count) = 0;
  // Hands an event to the module at the current clock, bypassing the
  // host's queue (the first interface's event entry; the second's posting).
  virtual void sendEventNow(int32_t type, int32_t value1, int32_t value2, intptr_t ptr) = 0;

  // --- connections, made by the patch before open ---
  // The instance that feeds the input, or null.
  const Instance* feeder(int32_t input) const { return m_pin_state.at(static_cast<size_t>(input)).upstream; }
  // The output of `from` feeds the input (not fed yet).
  void feedFrom(int32_t input, Instance& from, int32_t output);
  // The output feeds the input of `to`.
  void feedInto(int32_t output, Instance& to, int32_t input);

  // --- driven by the patch ---
  virtual void open() = 0;
  // After every instance opened: the status of every input, at the clock.
  void initialStatuses();
  // Runs the block [block_clock, block_clock + count); inputs are filled.
  virtual void runBlock(uint32_t block_clock, int32_t count) = 0;
  void setSampleRate(float rate) { m_sample_rate = rate; }
  void setBlockSize(int32_t size);
  int32_t blockSize() const { return m_block_size; }
  float sampleRate() const { return m_sample_rate; }
  bool isConnected(int32_t pin) const;
  void linkBuffers();
  void fillInputs(uint32_t block_clock, int32_t count);
  // Whether any sample input takes its samples from the host, not a connection.
  bool fillsInputs() const { return !m_unconnected_sample_inputs.empty(); }
  bool hasPendingEvents() const { return !m_events.empty(); }
  size_t pendingEvents() const { return m_events.size(); }

  // The host's callback for one of this instance's halves.
  intptr_t onCallback(Half half, int32_t opcode, int32_t index, int32_t value, void* ptr, float f) {
    if (m_slot && m_slot->direct) catchUp();
    return answer(half, opcode, index, value, ptr, f);
  }

  // A status sent by the half being called, when nothing waits to be routed
  // and nothing is logged: answered as onCallback would, without its
  // dispatch. False, having done nothing, otherwise. In status_sent.h.
  inline bool quickStatus(int32_t pin, int32_t status, void* stamp);

  // --- the patch's fast path ---
  void attachSlot(RunSlot* slot) { m_slot = slot; }
  // Recomputes whether the next block can be a direct call.
  virtual void refreshSlot();
  // After a direct call in which the module called back.
  void afterDirectCall(int32_t count);

  // --- value watches: how a recorder learns a non-sample pin's changes ---
  struct ValueChange {
    uint32_t clock;
    float value;
  };
  int32_t addValueWatch(int32_t pin, bool gui);
  float watchedValue(int32_t watch) const { return m_watches.at(watch).last; }
  // Changes noted so far, in the order learnt (not always in clock order).
  std::vector<ValueChange>& watchedChanges(int32_t watch) { return m_watches.at(watch).changes; }

 protected:
  // Where an unconnected sample input's samples come from, from a clock on.
  struct InputSource {
    enum class Kind { Constant, Signal, Samples } kind = Kind::Constant;
    uint32_t from = 0;
    float value = 0.0f;                               // Constant
    host::Signal signal;                              // Signal: one call per sample
    std::shared_ptr<const std::vector<float>> samples;  // Samples from `from` on, the last held
  };
  // Writes the source's samples for [clock, clock + n) into out.
  static void produce(const InputSource& source, uint32_t clock, float* out, int32_t n);
  void addSource(int32_t pin, InputSource source, int32_t status, std::optional<uint32_t> at);
  struct PinState {
    std::vector<float> own_buffer;      // block size + guard
    float* buffer = nullptr;            // own, or the upstream output's
    int32_t status = PS_QUIET;          // last status delivered or transmitted
    double value = 0.0;                 // non-sample value
    std::string text;                   // DT_STRING value
    std::vector<InputSource> sources;   // unconnected sample inputs, by start clock
    int32_t constant_extent = 0;        // samples from 0 that hold sources[0]'s value
    bool value_set = false;             // set before open: no default
    int32_t initial_status = PS_CHANGED_ONCE;  // delivered after open
    Instance* upstream = nullptr;       // inputs: the connected output's instance
    int32_t upstream_pin = -1;
    bool transmitted = false;           // outputs: a status has been sent
    bool watched = false;               // outputs: recorded, so connected
    bool initial_pending = false;       // connected inputs: the open-time status is still queued
    bool routed = false;                // outputs: a status has gone to the inputs
    int32_t routed_status = PS_QUIET;   // outputs: the last one, and its stamp
    uint32_t routed_stamp = 0;
    uint64_t statuses_sent = 0;
    std::vector<std::pair<Instance*, int32_t>> downstream;  // outputs
  };
  struct GuiPinState {
    int32_t datatype;
    int32_t direction;
    std::string name;
    uint32_t cell = 0;  // float bits or integer
    std::string text;
    uint64_t values_set = 0;
  };
  // A status sent for an output whose value the host reads once the module
  // has written it: at its next callback or when its call returns.
  struct Transmission {
    int32_t pin;
    int32_t status;
    uint32_t stamp;
  };
  struct ValueWatch {
    int32_t pin;
    bool gui;
    float last;
    std::vector<ValueChange> changes;
  };

  // The answers both drivers give alike to a module's calls, from the pin
  // table and the clocks (answer_table.h takes the rest from the driver).
  struct CommonAnswers {
    Instance& self;
    bool validPin(int32_t pin) const { return pin >= 0 && static_cast<size_t>(pin) < self.m_pins.size(); }
    int32_t pinCount() const {
      return self.m_answers.pin_count.value_or(static_cast<int32_t>(self.m_pins.size()));
    }
    uint32_t sampleClock() const { return self.m_clock; }
    uint32_t bufferClock() const { return self.m_block_clock; }
    float* pinBuffer(int32_t pin) const {
      return validPin(pin) && self.m_pins[pin].datatype == DT_FSAMPLE ? self.m_pin_state[pin].buffer : nullptr;
    }
    bool isConnected(int32_t pin) const { return self.isConnected(pin); }
    void sleep() const { self.sleepAsked(); }
  };

  // Room a value watch keeps for the changes of one block.
  static constexpr size_t kReservedChanges = 16;

  // HostError unless the instance has that pin.
  void checkPin(int32_t pin) const;

  virtual intptr_t answer(Half half, int32_t opcode, int32_t index, int32_t value, void* ptr,
                          float f) = 0;
  // A callback during a direct call: the instance's clocks are the patch's.
  void catchUp();
  void leaveDirect() {
    if (m_slot) m_slot->direct = false;
  }
  bool quiet() const {
    return m_open && m_events.empty() && m_unconnected_sample_inputs.empty() && m_watches.empty() &&
           !m_sleeping && m_transmissions.empty();
  }
  void queueEvent(PendingEvent e) {
    m_events.add(e);
    leaveDirect();
  }
  // A status from the connected output for one of this instance's inputs.
  void receiveStatus(const PendingEvent& e);
  void writeVariable(int32_t pin, double value);
  void writeBuffersIntoVariables();
  void buildPinStates();
  // Copies of the last pin for the host's extra pins, when it repeats
  // (IO_AUTO_DUPLICATE); then the pin states.
  void finishPinList(bool last_repeats);
  // Before open: constant sources for unconnected sample inputs, values in
  // the variables of the other inputs, buffer addresses in sample variables.
  void prepareInputs();
  // Room for the traffic of a running patch, reserved at open.
  void reserveRunningRoom();
  // A HOST_PIN_STATUS from the module, at the instance's clock.
  // In status_sent.h, beside quickStatus.
  inline void statusSent(int32_t pin, int32_t status, uint32_t stamp);
  // Routes the statuses sent so far to the connected inputs, with the values
  // the outputs hold now.
  void flushTransmissions();
  void route(const Transmission& t);
  // Notes the status as the output's last routed one; true for a repeat.
  // Inline with the next: on the path of every status.
  static bool noteRouted(PinState& out, const Transmission& t) {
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
    if (!m_pin_state[pin].downstream.empty()) return true;
    for (const auto& w : m_watches)
      if (!w.gui && w.pin == pin) return true;
    return false;
  }
  // After a call into the module: what the host learns at that clock.
  void afterModuleCall(uint32_t learned_at) {
    if (!m_transmissions.empty()) flushTransmissions();
    if (!m_watches.empty()) learnValues(learned_at);
  }
  void learnValues(uint32_t clock);
  // Notes a change of the watched value at that clock, if it changed.
  void learnValue(ValueWatch& watch, uint32_t clock);
  // A GUI pin's value changed at that clock.
  void noteGuiValue(int32_t index, uint32_t clock);
  void sleepAsked();
  // Writes the event's value or text into the pin before delivery.
  void applyEventValue(const PendingEvent& e);
  float hostValue(const ValueWatch& w) const;
  void logCall(Half half, int32_t opcode, int32_t index, int32_t value, void* ptr, float f,
               uint32_t clock, std::string text = {});

  EngineContext& m_context;
  std::shared_ptr<PluginFile> m_file;
  std::string m_name;
  HostAnswers m_answers;
  std::vector<PinInfo> m_pins;
  std::vector<PinState> m_pin_state;
  std::vector<int32_t> m_unconnected_sample_inputs;
  std::vector<GuiPinState> m_gui_pins;
  CallLog m_calls;
  PendingEvents m_events;
  std::vector<std::string> m_event_texts;  // texts of queued DT_STRING changes
  std::vector<Transmission> m_transmissions;
  std::vector<ValueWatch> m_watches;
  RunSlot* m_slot = nullptr;
  bool m_resolve_at_once = false;  // the value of a status is the one at the call
  float m_sample_rate = 44100.0f;
  int32_t m_block_size = 1024;
  uint32_t m_clock = 0;
  uint32_t m_block_clock = 0;
  bool m_open = false;
  bool m_sleeping = false;
  bool m_sleep_requested = false;
  uint64_t m_samples_slept = 0;
};

}  // namespace host
