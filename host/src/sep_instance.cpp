// The driver of a second-interface instance: creates, calls and closes its
// record, posts its events and runs its blocks, and answers its host
// calls. Pin storage is the pin table's (instance.cpp); of the patch it
// sees only the context (engine_context.h), for its clock.
#include "host/sep_instance.h"

#include <cstring>

#include "host/answer_table.h"
#include "host/host_error.h"
#include "plugin_interface/host_limits.h"
#include "status_sent.h"

namespace host {

SepInstance::SepInstance(EngineContext& context, std::shared_ptr<PluginFile> file, std::string name,
                         HostAnswers answers)
    : Instance(context, std::move(file), std::move(name), answers) {
  // The value of an announced output is the one it holds at the call.
  m_resolve_at_once = true;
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
    m_pins.push_back(pinInfoFrom(p, i, i));
  }
  finishPinList(!m_pins.empty() && (m_pins.back().flags & IO_AUTO_DUPLICATE));
}

SepInstance::~SepInstance() { close(); }

void SepInstance::close() {
  if (!m_record) return;
  leaveDirect();
  SEP_MODULE* record = m_record;
  m_record = nullptr;
  {
    const CallInto into(m_link);
    record->dispatcher(record, sep::DISP_CLOSE, 0, 0, nullptr, 0.0f);
  }
  unregisterHalf(m_link);
}

int32_t SepInstance::dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float f) {
  if (!m_record) throw HostError(m_name + ": the module is closed");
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
  dispatch(sep::DISP_SET_BLOCK_SIZE, 0, m_block_size);
  prepareInputs();
  m_clock = m_block_clock = m_context.clock;
  dispatch(sep::DISP_OPEN);
  m_open = true;
}

void SepInstance::sendEventNow(int32_t type, int32_t value1, int32_t value2, intptr_t ptr) {
  SepPostedEvent posted{clock(), type, value1, value2, ptr};
  dispatch(sep::DISP_POST_EVENT, 0, 0, &posted);
}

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
  if (e.type == EV_PIN_CHANGE && pin >= 0 && static_cast<size_t>(pin) < m_pins.size()) {
    if (e.initial) m_pin_state[pin].initial_pending = false;
    if (e.has_value) {
      // The module stores value 2 itself, by the pin's datatype.
      m_pin_state[pin].value = e.value;
      if (m_pins[pin].datatype == DT_FLOAT) {
        const float f = static_cast<float>(e.value);
        std::memcpy(&posted.value2, &f, 4);
      } else {
        posted.value2 = static_cast<int32_t>(e.value);
      }
    }
    if (e.text >= 0) m_pin_state[pin].text = m_event_texts[static_cast<size_t>(e.text)];
    m_pin_state[pin].status = e.value1;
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
  const bool woken = m_sleeping && m_events.dueBy(last);
  if (woken) {
    // The module's clock stood still while it slept.
    m_sleeping = false;
    dispatch(sep::DISP_RESYNC);
  }
  while (m_events.dueBy(last)) post(m_events.take());
  if (m_sleeping) {
    m_samples_slept += static_cast<uint64_t>(count);
  } else {
    m_sleep_requested = false;
    {
      const CallInto into(m_link);
      m_record->process(m_record, 0, count);
    }
    afterModuleCall(end);
    if (m_sleep_requested) m_sleeping = true;
  }
  m_clock = end;
}

void SepInstance::refreshSlot() {
  if (!m_slot) return;
  m_slot->direct = m_record && quiet();
  if (!m_record) return;
  // The record's process entry takes the record first: the same call shape.
  m_slot->process = reinterpret_cast<RunSlot::Process>(m_record->process);
  m_slot->module = m_record;
  m_slot->link = &m_link;
}

struct SepInstance::Answers : CommonAnswers {
  SepInstance& sep;
  uint32_t logged_clock;  // an output's status is logged at its stamp

  void pinStatus(int32_t pin, int32_t status, uint32_t stamp) {
    if (validPin(pin) && sep.m_pins[pin].direction == DR_OUT) logged_clock = stamp;
    sep.statusSent(pin, status, stamp);
  }
};

intptr_t SepInstance::answer(Half, int32_t opcode, int32_t index, int32_t value, void* ptr, float f) {
  Answers answers{{*this}, *this, m_clock};
  const intptr_t result = answerDspCall<Interface::Second>(answers, opcode, index, value, ptr);
  if (m_calls.enabled()) logCall(Half::Dsp, opcode, index, value, ptr, f, answers.logged_clock);
  return result;
}

}  // namespace host
