// The pin table: pins, their buffers with the guard zone, the variables
// the module reads and the values read back from them, the GUI half's
// pins. It only stores what others decide; it calls no module entry and
// queues nothing.
#include "host/pin_table.h"

#include <cstring>

#include "host/host_error.h"

namespace host {

// Called once the pins are known: it adds the copies of a repeating last pin, then builds one
// state per pin, matched by index. The states are made anew, so earlier values, texts and buffers
// are dropped.
void PinTable::finish(bool last_repeats, int32_t extra_duplicates) {
  if (last_repeats) {
    for (int32_t k = 0; k < extra_duplicates; ++k) {
      PinInfo copy = m_pins.back();
      copy.index = size();
      // A copy must not share the original's variable. Without one, its value lives in its state
      // alone, which variableValue() then returns.
      copy.variable_ptr = nullptr;
      copy.duplicate = true;
      m_pins.push_back(copy);
    }
  }
  m_states.clear();
  m_states.resize(m_pins.size());
  for (size_t i = 0; i < m_pins.size(); ++i) {
    m_states[i].value = defaultValue(m_pins[i]);
    if (m_pins[i].datatype == DT_STRING) m_states[i].text = std::make_unique<std::string>(m_pins[i].default_text);
  }
  // The new states have no buffers yet; this allocates them.
  setBlockSize(m_block_size);
}

void PinTable::check(int32_t pin) const {
  if (!valid(pin)) throw HostError(m_owner + ": no pin " + std::to_string(pin));
}

// Occurrences count from 0, and seen advances only on a matching label. With two pins labelled
// "In", occurrence 1 finds the second.
int32_t PinTable::find(const std::string& label, int occurrence) const {
  int seen = 0;
  for (const auto& p : m_pins)
    if (p.label == label && seen++ == occurrence) return p.index;
  throw HostError(m_owner + ": no pin \"" + label + "\"" +
                  (occurrence ? " (occurrence " + std::to_string(occurrence) + ")" : ""));
}

// Each pin gets a zeroed buffer and points at its own again. Addresses taken earlier are stale
// afterwards, including those that writeBuffersIntoVariables() copied into the module's variables.
void PinTable::setBlockSize(int32_t size) {
  m_block_size = size;
  for (auto& state : m_states) {
    // A fresh vector: a smaller block gives back the room of a larger one.
    std::vector<float>(static_cast<size_t>(size) + kGuardSamples, 0.0f).swap(state.own_buffer);
    state.buffer = state.own_buffer.data();
    state.constant_extent = 0;
  }
}

// The module's variable wins over the stored value where there is one. Its width follows the
// datatype: 2 bytes for a choice, 1 for a bool, 4 for a float or word. Variables of sample and
// text pins hold pointers, so those pins fall back to the state.
double PinTable::variableValue(int32_t pin) const {
  const void* var = info(pin).variable_ptr;
  if (!var) return state(pin).value;
  switch (info(pin).datatype) {
    case DT_CHOICE: { int16_t v; std::memcpy(&v, var, 2); return v; }
    case DT_BOOL: { uint8_t v; std::memcpy(&v, var, 1); return v != 0; }
    case DT_FLOAT: { float v; std::memcpy(&v, var, 4); return v; }
    case DT_WORD: { int32_t v; std::memcpy(&v, var, 4); return v; }
    default: return state(pin).value;
  }
}

// The state keeps the full double while the variable gets the narrowed one: 2.7 written to a
// choice pin is stored as 2.7 but reaches the module as 2.
void PinTable::writeVariable(int32_t pin, double value) {
  state(pin).value = value;
  void* var = info(pin).variable_ptr;
  if (!var) return;
  switch (info(pin).datatype) {
    case DT_CHOICE: { int16_t v = static_cast<int16_t>(value); std::memcpy(var, &v, 2); break; }
    case DT_BOOL: { uint8_t v = value != 0.0; std::memcpy(var, &v, 1); break; }
    case DT_FLOAT: { float v = static_cast<float>(value); std::memcpy(var, &v, 4); break; }
    case DT_WORD: { int32_t v = static_cast<int32_t>(value); std::memcpy(var, &v, 4); break; }
    default: break;
  }
}

// Hands the module addresses, not contents. They hold only until the buffer or the text is
// replaced, so this must run again after such a change.
void PinTable::writeBuffersIntoVariables() {
  for (size_t i = 0; i < m_pins.size(); ++i) {
    void* var = m_pins[i].variable_ptr;
    if (!var) continue;
    if (m_pins[i].datatype == DT_FSAMPLE) {
      float* buffer = m_states[i].buffer;
      std::memcpy(var, &buffer, sizeof buffer);
    } else if (m_pins[i].datatype == DT_STRING) {
      const char* text = this->text(static_cast<int32_t>(i)).c_str();
      std::memcpy(var, &text, sizeof text);
    }
  }
}

const std::string& PinTable::text(int32_t pin) const {
  // Static, so that the reference returned for a pin without text outlives the call.
  static const std::string none;
  const std::unique_ptr<std::string>& text = state(pin).text;
  return text ? *text : none;
}

void PinTable::setText(int32_t pin, const std::string& text) {
  std::unique_ptr<std::string>& own = state(pin).text;
  if (own)
    *own = text;
  else
    own = std::make_unique<std::string>(text);
}

float PinTable::guiValueFloat(int32_t index) const {
  // The cell's bytes are reinterpreted as a float, not converted from an integer.
  float v;
  std::memcpy(&v, &guiAt(index).cell, 4);
  return v;
}

}  // namespace host
