// One module instance in a patch, as the host holds it: its pins, their
// buffers and values, the events waiting for it, and the host's answers.
// The interface-specific part (how the halves are created, called and
// closed) lives in the derived classes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/call_log.h"
#include "host/pin_info.h"
#include "host/plugin_file.h"

namespace host {

class Patch;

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

class Instance {
 public:
  Instance(Patch& patch, std::shared_ptr<PluginFile> file, std::string name, HostAnswers answers);
  virtual ~Instance();

  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // --- description ---
  const std::string& name() const { return m_name; }
  const PluginFile& file() const { return *m_file; }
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
  float* mutableBuffer(int32_t pin);
  int32_t lastStatus(int32_t pin) const { return m_pin_state.at(pin).status; }
  // Value of a non-sample pin variable (choice, bool, float, word).
  double variableValue(int32_t pin) const;

  // --- host state ---
  CallLog& calls() { return m_calls; }
  HostAnswers& answers() { return m_answers; }
  uint32_t clock() const { return m_clock; }
  bool sleeping() const { return m_sleeping; }
  uint64_t samplesSlept() const { return m_samples_slept; }
  bool isOpen() const { return m_open; }

  // --- driven by the patch ---
  virtual void open() = 0;
  // Runs the block [block_clock, block_clock + count); inputs are filled.
  virtual void runBlock(uint32_t block_clock, int32_t count) = 0;
  void setSampleRate(float rate) { m_sample_rate = rate; }
  void setBlockSize(int32_t size);
  int32_t blockSize() const { return m_block_size; }
  float sampleRate() const { return m_sample_rate; }
  bool isConnected(int32_t pin) const;
  void linkBuffers();
  void fillInputs(uint32_t block_clock, int32_t count);
  bool hasPendingEvents() const { return !m_events.empty(); }

 protected:
  struct PendingEvent {
    uint32_t time_stamp;
    int32_t type;
    int32_t value1;
    int32_t value2;
    intptr_t ptr;
    // Value written into the pin's variable just before delivery.
    std::optional<double> value;
    std::shared_ptr<std::optional<double>> captured;  // filled later by the upstream
    std::optional<std::string> text;
    uint64_t order;
  };
  struct PinState {
    std::vector<float> own_buffer;      // block size + guard
    float* buffer = nullptr;            // own, or the upstream output's
    int32_t status = PS_QUIET;          // last status delivered or transmitted
    double value = 0.0;                 // non-sample value
    std::string text;                   // DT_STRING value
    std::vector<std::pair<uint32_t, Signal>> signals;  // sample inputs, by start clock
    bool value_set = false;             // set before open: no default
    int32_t initial_status = PS_CHANGED_ONCE;  // delivered after open
    Instance* upstream = nullptr;       // inputs: the connected output's instance
    int32_t upstream_pin = -1;
    bool transmitted = false;           // outputs: a status has been sent
    std::vector<std::pair<Instance*, int32_t>> downstream;  // outputs
  };
  struct GuiPinState {
    int32_t datatype;
    int32_t direction;
    std::string name;
    uint32_t cell = 0;  // float bits or integer
    std::string text;
  };

  friend class Patch;

  void queueEvent(PendingEvent e);
  // Events due at or before the clock, in stamp and posting order.
  std::vector<PendingEvent> takeDueEvents(uint32_t clock);
  std::optional<uint32_t> nextEventStamp() const;
  void writeVariable(int32_t pin, double value);
  void writeBuffersIntoVariables();
  void buildPinStates();
  // Copies of the last pin for the host's extra pins, when it repeats
  // (IO_AUTO_DUPLICATE); then the pin states.
  void finishPinList(bool last_repeats);
  // Before open: constant signals for unconnected sample inputs, values in
  // the variables of the other inputs, buffer addresses in sample variables.
  void prepareInputs();
  // Routes an output status to connected inputs; called from the callback.
  void routeStatus(int32_t pin, int32_t status, uint32_t stamp);
  void resolveCaptures();
  void initialStatuses();

  Patch& m_patch;
  std::shared_ptr<PluginFile> m_file;
  std::string m_name;
  HostAnswers m_answers;
  std::vector<PinInfo> m_pins;
  std::vector<PinState> m_pin_state;
  std::vector<GuiPinState> m_gui_pins;
  CallLog m_calls;
  std::vector<PendingEvent> m_events;
  uint64_t m_event_order = 0;
  std::vector<std::pair<int32_t, std::shared_ptr<std::optional<double>>>> m_captures;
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
