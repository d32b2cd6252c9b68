// The instance as its owner: it composes the pin table, the input feed and
// the output side, and offers them to tools as one, with the clocks and the
// fast path's slot the drivers run by. It calls no module entry itself
// (the drivers do) and reaches the patch only through its context.
#include "host/instance.h"

#include "host/host_error.h"

namespace host {

// Members are built in the order the class declares them, not in the order listed here. m_table
// takes m_name rather than the name parameter, because the parameter has been moved from once
// m_name is built, so m_name has to be declared ahead of m_table.
Instance::Instance(EngineContext& context, std::shared_ptr<PluginFile> file, std::string name,
                   HostAnswers answers)
    : m_context(context),
      m_file(std::move(file)),
      m_name(std::move(name)),
      m_answers(answers),
      m_table(m_name),
      m_feed(m_table, context, m_slot),
      m_output(m_table, context, m_slot, *this),
      m_sample_rate(context.sample_rate) {
  m_table.setBlockSize(context.block_size);
  if (context.log_calls) m_calls.enable(context.log_limit);
}

Instance::~Instance() = default;

// The table is finished first because the feed and the output side take their size from its pin
// count, and sizing them earlier would use the count from before finish.
void Instance::finishPinList(bool last_repeats) {
  m_table.finish(last_repeats, m_answers.extra_duplicate_pins);
  m_feed.sizeTo(m_table.size());
  m_output.sizeTo(m_table.size());
}

const float* Instance::buffer(int32_t pin) const {
  m_table.check(pin);
  return m_table.state(pin).buffer;
}

float* Instance::mutableBuffer(int32_t pin) {
  m_table.check(pin);
  // The caller may write anything through the returned pointer. Zero withdraws the claim that the
  // buffer still holds a constant, so the next fill of a constant input writes it again instead of
  // skipping it.
  m_table.state(pin).constant_extent = 0;
  return m_table.state(pin).buffer;
}

double Instance::variableValue(int32_t pin) const {
  m_table.check(pin);
  return m_table.variableValue(pin);
}

void Instance::watch(int32_t pin) {
  m_table.check(pin);
  m_output.watch(pin);
}

GuiPinInfo Instance::guiPin(int32_t index) const {
  const auto& p = m_table.guiAt(index);
  return GuiPinInfo{p.name, p.datatype, p.direction};
}

int32_t Instance::guiDispatch(int32_t, int32_t, int32_t, void*, float) {
  throw HostError(m_name + ": there is no GUI half");
}

void Instance::setGuiValueFloat(int32_t, float) { throw HostError(m_name + ": there is no GUI half"); }

void Instance::setGuiValueInt(int32_t, int32_t) { throw HostError(m_name + ": there is no GUI half"); }

bool Instance::isConnected(int32_t pin) const {
  // A fixed answer wins over the real wiring: with {3: false}, pin 3 reads as unconnected even if
  // something feeds it. Pins without an answer fall through to the feed and the output side, and
  // an invalid pin gives false rather than an error.
  if (!m_answers.connected.empty()) {
    auto it = m_answers.connected.find(pin);
    if (it != m_answers.connected.end()) return it->second;
  }
  if (!m_table.valid(pin)) return false;
  return m_feed.connected(pin) || m_output.connected(pin);
}

void Instance::logCall(Half half, int32_t opcode, int32_t index, int32_t value, void* ptr, float f,
                       uint32_t clock, std::string text) {
  m_calls.add(CallRecord{half, opcode, index, value, reinterpret_cast<uintptr_t>(ptr), f, clock,
                         std::move(text)});
}

void Instance::logStatus(int32_t pin, int32_t status, void* ptr, float f, uint32_t stamp) {
  // Only an output's status can be logged at its own stamp; others get the current clock. Validity
  // is tested before info so that a bad pin number from the caller is still logged.
  const bool at_stamp =
      m_statuses_logged_at_stamp && m_table.valid(pin) && m_table.info(pin).direction == DR_OUT;
  logCall(Half::Dsp, HOST_PIN_STATUS, pin, status, ptr, f, at_stamp ? stamp : m_clock);
}

void Instance::catchUp() {
  m_clock = m_block_clock = m_context.clock;
  m_slot.slot()->called_back = true;
}

void Instance::refreshSlot() { leaveDirect(); }

void Instance::afterDirectCall(int32_t count) {
  // The clock is counted from the block's start: with m_block_clock at 1000 and 64 samples it
  // becomes 1064.
  m_clock = m_block_clock + static_cast<uint32_t>(count);
  afterModuleCall(m_clock);
  if (m_output.sleepRequested()) m_sleeping = true;
  // Cleared whether or not it was set, so a request to sleep counts for one call only.
  m_output.clearSleepRequest();
  refreshSlot();
}

}  // namespace host
