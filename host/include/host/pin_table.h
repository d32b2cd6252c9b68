// The pin table of one instance: its pins as the module described them,
// their buffers (with the guard zone) and the variables the module reads,
// the values and texts the host holds for them, and the GUI half's pins.
// It stores; it decides nothing about when a value changes (the input
// feed) or what an output announced (the output side), and it calls no
// module entry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/pin_info.h"

namespace host {

// The buffer size past the block that the host keeps as a guard zone.
constexpr int32_t kGuardSamples = 16;

// A GUI pin as its half added it.
struct GuiPinInfo {
  std::string name;
  int32_t datatype = 0;
  int32_t direction = DR_IN;
};

class PinTable {
 public:
  struct PinState {
    std::vector<float> own_buffer;  // block size + guard
    float* buffer = nullptr;        // own, or the connected output's
    int32_t status = PS_QUIET;      // last status delivered or transmitted
    double value = 0.0;             // non-sample value
    std::unique_ptr<std::string> text;  // DT_STRING pins' value; null for the others
    int32_t constant_extent = 0;    // samples from 0 that hold the input's constant source
    bool transmitted = false;       // outputs: a status has been sent
    uint64_t statuses_sent = 0;     // outputs: HOST_PIN_STATUS calls for it
  };
  struct GuiPinState {
    int32_t datatype;
    int32_t direction;
    std::string name;
    uint32_t cell = 0;  // float bits or integer
    std::string text;
    uint64_t values_set = 0;
  };

  // `owner` names the instance in errors; it outlives the table.
  explicit PinTable(const std::string& owner) : m_owner(owner) {}

  // --- made by the driver from the module's description ---
  void add(PinInfo pin) { m_pins.push_back(std::move(pin)); }
  // Copies of the last pin for the host's extra pins, when it repeats
  // (IO_AUTO_DUPLICATE); then the pins' states at their defaults.
  void finish(bool last_repeats, int32_t extra_duplicates);

  const std::string& owner() const { return m_owner; }
  const std::vector<PinInfo>& pins() const { return m_pins; }
  int32_t size() const { return static_cast<int32_t>(m_pins.size()); }
  // A pin of the finished table (none while the driver describes it).
  bool valid(int32_t pin) const { return pin >= 0 && static_cast<size_t>(pin) < m_states.size(); }
  const PinInfo& info(int32_t pin) const { return m_pins[static_cast<size_t>(pin)]; }
  PinState& state(int32_t pin) { return m_states[static_cast<size_t>(pin)]; }
  const PinState& state(int32_t pin) const { return m_states[static_cast<size_t>(pin)]; }
  // std::out_of_range for a pin the table does not have.
  const PinState& stateAt(int32_t pin) const { return m_states.at(static_cast<size_t>(pin)); }
  // HostError unless the table has that pin.
  void check(int32_t pin) const;
  // The pin with that label; occurrence counts repeated labels from 0.
  int32_t find(const std::string& label, int occurrence) const;

  // --- buffers and variables ---
  void setBlockSize(int32_t size);
  int32_t blockSize() const { return m_block_size; }
  // A sample pin's buffer for the module; null for other pins.
  float* sampleBuffer(int32_t pin) const {
    return valid(pin) && info(pin).datatype == DT_FSAMPLE ? state(pin).buffer : nullptr;
  }
  // Value of a non-sample pin's variable (choice, bool, float, word).
  double variableValue(int32_t pin) const;
  void writeVariable(int32_t pin, double value);
  // Buffer addresses into sample variables, text addresses into text ones.
  void writeBuffersIntoVariables();
  // A text pin's value; empty for the other pins.
  const std::string& text(int32_t pin) const;
  // Written into the pin's text, which keeps its place.
  void setText(int32_t pin, const std::string& text);

  // --- the GUI half's pins ---
  void addGuiPin(int32_t datatype, int32_t direction, std::string name) {
    m_gui_pins.push_back(GuiPinState{datatype, direction, std::move(name), 0, {}, 0});
  }
  int32_t guiPinCount() const { return static_cast<int32_t>(m_gui_pins.size()); }
  bool validGui(int32_t index) const { return index >= 0 && static_cast<size_t>(index) < m_gui_pins.size(); }
  // Unchecked, for an index the caller checked (validGui); the At forms
  // throw std::out_of_range for an index from outside.
  GuiPinState& gui(int32_t index) { return m_gui_pins[static_cast<size_t>(index)]; }
  const GuiPinState& gui(int32_t index) const { return m_gui_pins[static_cast<size_t>(index)]; }
  const GuiPinState& guiAt(int32_t index) const { return m_gui_pins.at(static_cast<size_t>(index)); }
  GuiPinState& guiAt(int32_t index) { return m_gui_pins.at(static_cast<size_t>(index)); }
  float guiValueFloat(int32_t index) const;
  int32_t guiValueInt(int32_t index) const { return static_cast<int32_t>(guiAt(index).cell); }

 private:
  const std::string& m_owner;
  std::vector<PinInfo> m_pins;
  std::vector<PinState> m_states;
  std::vector<GuiPinState> m_gui_pins;
  int32_t m_block_size = 1024;
};

}  // namespace host
