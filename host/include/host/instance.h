// One module instance in a patch: the owner that composes its parts and
// offers them to tools and tests as one. The parts, each of its own file:
// the pin table (pin_table.h: pins, buffers, values, variables), the input
// feed (input_feed.h: what reaches the inputs and when), the output side
// (output_side.h: what the module announced and wrote). The driver of the
// file's interface derives from it (sem_instance.h, sep_instance.h): it
// creates, runs and closes the module and answers its calls. Of the patch
// an instance sees only the context it is made with (engine_context.h).
//
// After open, the host's side of a block allocates nothing and takes no
// lock: events are queued into reserved room, constant inputs are written
// once per change, and the call log is off unless a test turns it on.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/call_log.h"
#include "host/callback_router.h"
#include "host/engine_context.h"
#include "host/input_feed.h"
#include "host/output_side.h"
#include "host/pin_table.h"
#include "host/plugin_file.h"
#include "host/run_slot.h"
#include "plugin_interface/first_interface.h"

namespace host {

// What a test or patch lets the host answer differently from the truth.
struct HostAnswers {
  std::optional<int32_t> pin_count;       // HOST_PIN_COUNT
  int32_t extra_duplicate_pins = 0;       // pins held beyond the declared ones
  std::map<int32_t, bool> connected;      // HOST_IS_CONNECTED per pin
  bool make_gui = true;                   // create the GUI half where there is one
  int32_t gui_initialise_index = 0;       // index of GUI_INITIALISE (1: loaded)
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
  const std::vector<PinInfo>& pins() const { return m_table.pins(); }
  // The pin with that label; occurrence counts repeated labels from 0.
  int32_t pin(const std::string& label, int occurrence = 0) const { return m_table.find(label, occurrence); }

  // --- inputs (take effect at the clock given, or at the current clock) ---
  void set(int32_t pin, double value, std::optional<uint32_t> at = {}) { m_feed.set(pin, value, at); }
  void set(const std::string& label, double value, std::optional<uint32_t> at = {}) {
    set(pin(label), value, at);
  }
  void setText(int32_t pin, const std::string& text, std::optional<uint32_t> at = {}) {
    m_feed.setText(pin, text, at);
  }
  void stream(int32_t pin, Signal signal, std::optional<uint32_t> at = {}) {
    m_feed.stream(pin, std::move(signal), at);
  }
  // Streams the samples from the clock on, holding the last one afterwards.
  void streamSamples(int32_t pin, std::vector<float> samples, std::optional<uint32_t> at = {}) {
    m_feed.streamSamples(pin, std::move(samples), at);
  }
  // An EV_PIN_CHANGE with this status and no change of value.
  void sendStatus(int32_t pin, int32_t status, std::optional<uint32_t> at = {}) {
    m_feed.sendStatus(pin, status, at);
  }

  // --- outputs ---
  const float* buffer(int32_t pin) const;
  // A buffer the caller may write; a constant input is written again before
  // the next block.
  float* mutableBuffer(int32_t pin);
  int32_t lastStatus(int32_t pin) const { return stateAt(pin).status; }
  // HOST_PIN_STATUS calls the module made for the pin.
  uint64_t statusesSent(int32_t pin) const { return stateAt(pin).statuses_sent; }
  // Value of a non-sample pin variable (choice, bool, float, word).
  double variableValue(int32_t pin) const;
  // A watched output counts as connected, as a scope on it would in the host.
  void watch(int32_t pin);

  // --- the GUI half's pins, held by the host (none without a GUI half) ---
  virtual bool hasGui() const { return false; }
  int32_t guiPinCount() const { return m_table.guiPinCount(); }
  GuiPinInfo guiPin(int32_t index) const;
  float guiValueFloat(int32_t index) const { return m_table.guiValueFloat(index); }
  int32_t guiValueInt(int32_t index) const { return m_table.guiValueInt(index); }
  // HOST_GUI_SET_VALUE calls the GUI half made for the pin.
  uint64_t guiValuesSet(int32_t index) const { return m_table.guiAt(index).values_set; }
  // Sets the value and tells the GUI half.
  virtual void setGuiValueFloat(int32_t index, float value);
  virtual void setGuiValueInt(int32_t index, int32_t value);

  // --- host state ---
  CallLog& calls() { return m_calls; }
  const CallLog& calls() const { return m_calls; }
  HostAnswers& answers() { return m_answers; }
  uint32_t clock() const { return m_slot.direct() ? m_context.clock : m_clock; }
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

  // --- the parts, for the patch that connects instances ---
  const PinTable& pinTable() const { return m_table; }
  InputFeed& inputs() { return m_feed; }
  OutputSide& outputs() { return m_output; }
  const OutputSide& outputs() const { return m_output; }

  // --- driven by the patch ---
  virtual void open() = 0;
  // After every instance opened: the status of every input, at the clock.
  void initialStatuses() { m_feed.initialStatuses(); }
  // Runs the block [block_clock, block_clock + count); inputs are filled.
  virtual void runBlock(uint32_t block_clock, int32_t count) = 0;
  void setSampleRate(float rate) { m_sample_rate = rate; }
  void setBlockSize(int32_t size) { m_table.setBlockSize(size); }
  int32_t blockSize() const { return m_table.blockSize(); }
  float sampleRate() const { return m_sample_rate; }
  bool isConnected(int32_t pin) const;
  void linkBuffers() { m_feed.linkBuffers(); }
  void fillInputs(uint32_t block_clock, int32_t count) { m_feed.fillInputs(block_clock, count); }
  // Whether any sample input takes its samples from the host, not a connection.
  bool fillsInputs() const { return m_feed.fills(); }
  bool hasPendingEvents() const { return !m_feed.events().empty(); }
  size_t pendingEvents() const { return m_feed.events().size(); }

  // The host's callback for one of this instance's halves. A status from
  // the DSP half, of either interface, takes its one way in (pinStatus);
  // every other call is the driver's to answer.
  intptr_t onCallback(Half half, int32_t opcode, int32_t index, int32_t value, void* ptr, float f) {
    if (m_slot.direct()) catchUp();
    if (opcode == HOST_PIN_STATUS && half == Half::Dsp) {
      pinStatus(index, value, ptr, f);
      return 0;
    }
    return answer(half, opcode, index, value, ptr, f);
  }

  // --- the patch's fast path ---
  void attachSlot(RunSlot* slot) { m_slot.attach(slot); }
  // Recomputes whether the next block can be a direct call.
  virtual void refreshSlot();
  // After a direct call in which the module called back.
  void afterDirectCall(int32_t count);

  // --- value watches: how a recorder learns a non-sample pin's changes ---
  using ValueChange = OutputSide::ValueChange;
  int32_t addValueWatch(int32_t pin, bool gui) { return m_output.addValueWatch(pin, gui); }
  float watchedValue(int32_t watch) const { return m_output.watchedValue(watch); }
  // Changes noted so far, in the order learnt (not always in clock order).
  std::vector<ValueChange>& watchedChanges(int32_t watch) { return m_output.watchedChanges(watch); }

 protected:
  // The answers both drivers give alike to a module's calls, from the pin
  // table and the clocks (answer_table.h takes the rest from the driver).
  struct CommonAnswers {
    Instance& self;
    bool validPin(int32_t pin) const { return self.m_table.valid(pin); }
    int32_t pinCount() const { return self.m_answers.pin_count.value_or(self.m_table.size()); }
    uint32_t sampleClock() const { return self.m_clock; }
    uint32_t bufferClock() const { return self.m_block_clock; }
    float* pinBuffer(int32_t pin) const { return self.m_table.sampleBuffer(pin); }
    bool isConnected(int32_t pin) const { return self.isConnected(pin); }
    void sleep() const { self.m_output.sleepAsked(self.m_clock); }
    // Never asked: onCallback takes every status before the table.
    void pinStatus(int32_t, int32_t, uint32_t) const {}
  };

  const PinTable::PinState& stateAt(int32_t pin) const { return m_table.stateAt(pin); }
  // The module's description is complete: the pin table's extra pins and
  // states, and room in the feed and the output side for each pin.
  void finishPinList(bool last_repeats);
  // Before open: the inputs' starting values and room for a running patch.
  void prepareInputs() {
    m_feed.prepare();
    m_output.reserve();
  }
  // The second interface's statuses: the value is the one at the call, and
  // an output's status is logged at its stamp.
  void stampStatuses() {
    m_output.resolveAtOnce();
    m_statuses_logged_at_stamp = true;
  }
  virtual intptr_t answer(Half half, int32_t opcode, int32_t index, int32_t value, void* ptr,
                          float f) = 0;
  // Every HOST_PIN_STATUS of a DSP half, whatever the interface.
  void pinStatus(int32_t pin, int32_t status, void* ptr, float f) {
    const uint32_t stamp = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ptr));
    m_output.statusSent(pin, status, stamp, m_clock);
    if (m_calls.enabled()) logStatus(pin, status, ptr, f, stamp);
  }
  void logStatus(int32_t pin, int32_t status, void* ptr, float f, uint32_t stamp);
  // A callback during a direct call: the instance's clocks are the patch's.
  void catchUp();
  void leaveDirect() { m_slot.leave(); }
  bool quiet() const {
    return m_open && m_feed.events().empty() && !m_feed.fills() && !m_output.watchesValues() && !m_sleeping &&
           !m_output.waiting();
  }
  // After a call into the module: what the host learns at that clock.
  void afterModuleCall(uint32_t learned_at) { m_output.afterModuleCall(learned_at); }
  void logCall(Half half, int32_t opcode, int32_t index, int32_t value, void* ptr, float f,
               uint32_t clock, std::string text = {});

  EngineContext& m_context;
  std::shared_ptr<PluginFile> m_file;
  std::string m_name;
  HostAnswers m_answers;
  PinTable m_table;
  SlotHold m_slot;
  InputFeed m_feed;
  OutputSide m_output;
  CallLog m_calls;
  float m_sample_rate = 44100.0f;
  uint32_t m_clock = 0;
  uint32_t m_block_clock = 0;
  bool m_open = false;
  bool m_sleeping = false;
  bool m_statuses_logged_at_stamp = false;
  uint64_t m_samples_slept = 0;
};

}  // namespace host
