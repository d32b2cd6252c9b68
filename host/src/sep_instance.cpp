#include "host/sep_instance.h"

#include <cstring>

#include "host/callback_router.h"
#include "host/host_error.h"
#include "host/patch.h"
#include "plugin_interface/host_limits.h"

namespace host {

SepInstance::SepInstance(Patch& patch, std::shared_ptr<PluginFile> file, std::string name,
                         HostAnswers answers)
    : Instance(patch, std::move(file), std::move(name), answers) {
  m_record = static_cast<SEP_MODULE*>(m_file->main(&hostCallback));
  if (!m_record) throw HostError(m_file->path() + ": main returned null");
  registerRecord(m_record, [this](int32_t op, int32_t i, int32_t v, void* p, float f) {
    return onCallback(op, i, v, p, f);
  });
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
  SEP_MODULE* record = m_record;
  m_record = nullptr;
  record->dispatcher(record, sep::DISP_CLOSE, 0, 0, nullptr, 0.0f);
  unregisterRecord(record);
}

int32_t SepInstance::dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float f) {
  if (!m_record) throw HostError(m_name + ": the module is closed");
  if (opcode == sep::DISP_CLOSE) {
    close();
    return 1;
  }
  return m_record->dispatcher(m_record, opcode, index, value, ptr, f);
}

void SepInstance::open() {
  dispatch(sep::DISP_SET_SAMPLE_RATE, 0, 0, nullptr, m_sample_rate);
  dispatch(sep::DISP_SET_BLOCK_SIZE, 0, m_block_size);
  prepareInputs();
  m_clock = m_block_clock = m_patch.clock();
  dispatch(sep::DISP_OPEN);
  m_open = true;
}

void SepInstance::post(const PendingEvent& e) {
  SepPostedEvent posted{e.time_stamp, e.type, e.value1, e.value2, e.ptr};
  const int32_t pin = static_cast<int32_t>(e.ptr);
  if (e.type == EV_PIN_CHANGE && pin >= 0 && static_cast<size_t>(pin) < m_pins.size()) {
    std::optional<double> value = e.value;
    if (e.captured && *e.captured) value = **e.captured;
    if (value) {
      // The module stores value 2 itself, by the pin's datatype.
      m_pin_state[pin].value = *value;
      if (m_pins[pin].datatype == DT_FLOAT) {
        const float f = static_cast<float>(*value);
        std::memcpy(&posted.value2, &f, 4);
      } else {
        posted.value2 = static_cast<int32_t>(*value);
      }
    }
    m_pin_state[pin].status = e.value1;
  }
  dispatch(sep::DISP_POST_EVENT, 0, 0, &posted);
}

void SepInstance::runBlock(uint32_t block_clock, int32_t count) {
  m_block_clock = block_clock;
  m_clock = block_clock;
  if (!m_record) {
    m_clock = block_clock + static_cast<uint32_t>(count);
    return;
  }
  const uint32_t last = block_clock + static_cast<uint32_t>(count) - 1;
  auto due = takeDueEvents(last);
  for (const auto& e : due) post(e);
  if (!due.empty()) m_sleeping = false;
  if (m_sleeping) {
    m_samples_slept += static_cast<uint64_t>(count);
  } else {
    m_sleep_requested = false;
    m_record->process(m_record, 0, count);
    if (m_sleep_requested) m_sleeping = true;
  }
  m_clock = block_clock + static_cast<uint32_t>(count);
}

intptr_t SepInstance::onCallback(int32_t opcode, int32_t index, int32_t value, void* ptr, float f) {
  CallRecord record{Half::Dsp, opcode, index, value, reinterpret_cast<uintptr_t>(ptr), f, m_clock, {}};
  const bool valid_pin = index >= 0 && static_cast<size_t>(index) < m_pins.size();
  intptr_t result = 0;
  switch (opcode) {
    case sep::HOST_PIN_STATUS:
      if (valid_pin && m_pins[index].direction == DR_OUT) {
        const uint32_t stamp = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ptr));
        record.clock = stamp;
        routeStatus(index, value, stamp);
      }
      break;
    case sep::HOST_IS_CONNECTED:
      result = isConnected(index) ? 1 : 0;
      break;
    case sep::HOST_SAMPLE_CLOCK:
      result = static_cast<intptr_t>(m_clock);
      break;
    case sep::HOST_PIN_BUFFER:
      if (valid_pin && m_pins[index].datatype == DT_FSAMPLE)
        result = reinterpret_cast<intptr_t>(m_pin_state[index].buffer);
      break;
    case sep::HOST_BUFFER_CLOCK:
      result = static_cast<intptr_t>(m_block_clock);
      break;
    case sep::HOST_SLEEP:
      m_sleep_requested = true;
      break;
    case sep::HOST_PIN_COUNT:
      result = m_answers.pin_count.value_or(static_cast<int32_t>(m_pins.size()));
      break;
    default:
      break;
  }
  m_calls.add(record);
  resolveCaptures();
  return result;
}

}  // namespace host
