// The driver of a second-interface instance: creates, calls and closes its
// record, posts its events and runs its blocks, and answers its host
// calls other than a status (which takes the instance's one way in,
// instance.h). Pins and values are the pin table's (pin_table.cpp), what
// reaches the inputs the feed's (input_feed.cpp), what the outputs
// announced the output side's (output_side.cpp); of the patch it sees only
// the context (engine_context.h), for its clock.
#include "host/sep_instance.h"

#include <cstring>

#include "host/answer_table.h"
#include "host/host_error.h"
#include "plugin_interface/host_limits.h"

namespace host {

SepInstance::SepInstance(EngineContext& context, std::shared_ptr<PluginFile> file, std::string name,
                         HostAnswers answers)
    : Instance(context, std::move(file), std::move(name), answers) {
  // The value of an announced output is the one it holds at the call.
  stampStatuses();
  m_record = static_cast<SEP_MODULE*>(m_file->main(&hostCallback));
  if (!m_record) throw HostError(m_file->path() + ": main returned null");
  m_link = HalfLink{m_record, this, Half::Dsp};
  registerHalf(m_link);
  ModuleProperties properties{};
  dispatch(sep::DISP_GET_MODULE_PROPERTIES, 0, 0, &properties);
  m_module_name = properties.name ? properties.name : "";
  m_module_id = properties.id ? properties.id : "";
  if (m_name.empty()) m_name = m_module_name;

  for (int32_t i = 0; i < SE_MAX_PIN_RECORDS; ++i) {
    SEPinProperties p{};
    if (!dispatch(sep::DISP_GET_PIN_PROPERTIES, i, 0, &p)) break;
    m_table.add(pinInfoFrom(p, i, i));
  }
  finishPinList(!m_table.pins().empty() && (m_table.pins().back().flags & IO_AUTO_DUPLICATE));
}

SepInstance::~SepInstance() { close(); }

void SepInstance::close() {
  if (!m_record) return;
  leaveDirect();
  SEP_MODULE* record = m_record;
  // Cleared before DISP_CLOSE, so that a close() made during the call returns at once and a
  // dispatch() throws. The link is unregistered only afterwards, as the module may still call
  // back.
  m_record = nullptr;
  {
    const CallInto into(m_link);
    record->dispatcher(record, sep::DISP_CLOSE, 0, 0, nullptr, 0.0f);
  }
  unregisterHalf(m_link);
}

int32_t SepInstance::dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float f) {
  if (!m_record) throw HostError(m_name + ": the module is closed");
  // The caller's other arguments are not passed on, and 1 is returned whatever the module answers,
  // because close() drops its result.
  if (opcode == sep::DISP_CLOSE) {
    close();
    return 1;
  }
  int32_t result;
  {
    const CallInto into(m_link);
    result = m_record->dispatcher(m_record, opcode, index, value, ptr, f);
  }
  afterModuleCall(m_clock);
  return result;
}

void SepInstance::open() {
  dispatch(sep::DISP_SET_SAMPLE_RATE, 0, 0, nullptr, m_sample_rate);
  dispatch(sep::DISP_SET_BLOCK_SIZE, 0, m_table.blockSize());
  prepareInputs();
  m_clock = m_block_clock = m_context.clock;
  dispatch(sep::DISP_OPEN);
  m_feed.markOpen();
  m_open = true;
}

// Goes past the queue and leaves m_pin_state as it is, whereas post() updates it along with the
// module.
void SepInstance::sendEventNow(int32_t type, int32_t value1, int32_t value2, intptr_t ptr) {
  SepPostedEvent posted{clock(), type, value1, value2, ptr};
  dispatch(sep::DISP_POST_EVENT, 0, 0, &posted);
}

// Runs the module outside runBlock(): neither clock moves and the sleep state is not consulted.
void SepInstance::processNow(int32_t start, int32_t count) {
  if (!m_record) throw HostError(m_name + ": the module is closed");
  {
    const CallInto into(m_link);
    m_record->process(m_record, start, count);
  }
  afterModuleCall(m_clock);
}

void SepInstance::post(const PendingEvent& e) {
  SepPostedEvent posted{e.time_stamp, e.type, e.value1, e.value2, e.ptr};
  const int32_t pin = static_cast<int32_t>(e.ptr);
  if (e.type == EV_PIN_CHANGE && m_table.valid(pin)) {
    m_feed.deliverValue(e, InputFeed::Variables::ModuleStores);
    if (e.has_value) {
      // The module stores value 2 itself, by the pin's datatype.
      if (m_table.info(pin).datatype == DT_FLOAT) {
        const float f = static_cast<float>(e.value);
        std::memcpy(&posted.value2, &f, 4);
      } else {
        posted.value2 = static_cast<int32_t>(e.value);
      }
    }
  }
  dispatch(sep::DISP_POST_EVENT, 0, 0, &posted);
}

void SepInstance::runBlock(uint32_t block_clock, int32_t count) {
  m_block_clock = block_clock;
  m_clock = block_clock;
  const uint32_t end = block_clock + static_cast<uint32_t>(count);
  if (!m_record) {
    m_clock = end;
    return;
  }
  const uint32_t last = end - 1;
  PendingEvents& events = m_feed.events();
  const bool woken = m_sleeping && events.dueBy(last);
  if (woken) {
    // The module's clock stood still while it slept.
    m_sleeping = false;
    dispatch(sep::DISP_RESYNC);
  }
  while (events.dueBy(last)) post(events.take());
  if (m_sleeping) {
    m_samples_slept += static_cast<uint64_t>(count);
  } else {
    m_output.clearSleepRequest();
    {
      const CallInto into(m_link);
      m_record->process(m_record, 0, count);
    }
    afterModuleCall(end);
    if (m_output.sleepRequested()) m_sleeping = true;
  }
  m_clock = end;
}

void SepInstance::refreshSlot() {
  RunSlot* slot = m_slot.slot();
  if (!slot) return;
  slot->direct = m_record && quiet();
  if (!m_record) return;
  // The record's process entry takes the record first: the same call shape.
  slot->process = reinterpret_cast<RunSlot::Process>(m_record->process);
  slot->module = m_record;
  slot->link = &m_link;
}

// The second interface's calls are all answered from what both drivers
// share: the pin table and the clocks.
intptr_t SepInstance::answer(Half, int32_t opcode, int32_t index, int32_t value, void* ptr, float f) {
  CommonAnswers answers{*this};
  const intptr_t result = answerDspCall<Interface::Second>(answers, opcode, index, value, ptr);
  if (m_calls.enabled()) logCall(Half::Dsp, opcode, index, value, ptr, f, m_clock);
  return result;
}

}  // namespace host
