#include "host/sem_instance.h"

#include <cstring>
#include <filesystem>

#include "host/callback_router.h"
#include "host/host_error.h"
#include "host/patch.h"
#include "plugin_interface/host_limits.h"

namespace host {
namespace {

// Larger messages to the GUI half are not passed on.
constexpr int32_t kMaxGuiMessage = 1 << 16;

bool isUiOnly(const SEPinProperties& p) {
  return (p.flags & IO_UI_COMMUNICATION) != 0 && (p.flags & IO_UI_DUAL) == 0;
}

}  // namespace

SemInstance::SemInstance(Patch& patch, std::shared_ptr<PluginFile> file, std::string name,
                         HostAnswers answers)
    : Instance(patch, std::move(file), std::move(name), answers) {
  ModuleProperties properties{};
  if (!m_file->getModuleProperties(0, &properties))
    throw HostError(m_file->path() + ": getModuleProperties(0) answered 0");
  m_properties_name = properties.name ? properties.name : "";
  m_properties_id = properties.id ? properties.id : "";
  m_sdk_version = properties.sdk_version;
  if (m_name.empty()) m_name = m_properties_name;

  // The host handle is unused by the host: callbacks are found by record.
  m_dsp = static_cast<SEM_MODULE*>(m_file->makeModule(0, 1, &hostCallback, 0));
  if (!m_dsp) throw HostError(m_file->path() + ": makeModule(0, 1) returned null");
  registerRecord(m_dsp, [this](int32_t op, int32_t i, int32_t v, void* p, float f) {
    return onDspCallback(op, i, v, p, f);
  });
  m_process = m_dsp->process;

  SEPinProperties last_dsp{};
  bool any_dsp = false;
  for (int32_t property_index = 0; property_index < SE_MAX_PIN_RECORDS; ++property_index) {
    SEPinProperties p{};
    if (!dispatch(DISP_GET_PIN_PROPERTIES, property_index, 0, &p)) break;
    if (m_sdk_version != 2080 && isUiOnly(p)) continue;
    m_pins.push_back(pinInfoFrom(p, static_cast<int32_t>(m_pins.size()), property_index));
    last_dsp = p;
    any_dsp = true;
  }
  finishPinList(any_dsp && (last_dsp.flags & IO_AUTO_DUPLICATE));

  if (m_answers.make_gui) {
    m_gui = static_cast<SEGUI_MODULE*>(m_file->makeModule(0, 2, &hostCallback, 0));
    if (m_gui) {
      registerRecord(m_gui, [this](int32_t op, int32_t i, int32_t v, void* p, float f) {
        return onGuiCallback(op, i, v, p, f);
      });
      guiDispatch(GUI_INITIALISE, m_answers.gui_initialise_index);
    }
  }
}

SemInstance::~SemInstance() {
  closeGui();
  closeDsp();
}

void SemInstance::closeDsp() {
  if (!m_dsp) return;
  SEM_MODULE* record = m_dsp;
  record->dispatcher(record, DISP_CLOSE, 0, 0, nullptr, 0.0f);
  unregisterRecord(record);
  m_dsp = nullptr;
}

void SemInstance::closeGui() {
  if (!m_gui) return;
  SEGUI_MODULE* record = m_gui;
  record->dispatcher(record, GUI_CLOSE, 0, 0, nullptr, 0.0f);
  unregisterRecord(record);
  m_gui = nullptr;
}

int32_t SemInstance::dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float f) {
  if (!m_dsp) throw HostError(m_name + ": the DSP half is closed");
  if (opcode == DISP_CLOSE) {
    SEM_MODULE* record = m_dsp;
    m_dsp = nullptr;
    const int32_t result = record->dispatcher(record, opcode, index, value, ptr, f);
    unregisterRecord(record);
    return result;
  }
  const int32_t result = m_dsp->dispatcher(m_dsp, opcode, index, value, ptr, f);
  resolveCaptures();
  return result;
}

int32_t SemInstance::guiDispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float f) {
  if (!m_gui) throw HostError(m_name + ": there is no GUI half");
  if (opcode == GUI_CLOSE) {
    SEGUI_MODULE* record = m_gui;
    m_gui = nullptr;
    const int32_t result = record->dispatcher(record, opcode, index, value, ptr, f);
    unregisterRecord(record);
    return result;
  }
  return m_gui->dispatcher(m_gui, opcode, index, value, ptr, f);
}

void SemInstance::open() {
  dispatch(DISP_SET_SAMPLE_RATE, 0, 0, nullptr, m_sample_rate);
  dispatch(DISP_SET_BLOCK_SIZE, 0, m_block_size);
  prepareInputs();
  m_clock = m_block_clock = m_patch.clock();
  dispatch(DISP_OPEN);
  writeBuffersIntoVariables();
  m_open = true;
}

void SemInstance::callProcess(int32_t start, int32_t count) {
  if (!m_dsp) throw HostError(m_name + ": the DSP half is closed");
  m_sleep_requested = false;
  m_process(m_dsp->module, start, count);
  resolveCaptures();
  if (m_sleep_requested) m_sleeping = true;
}

void SemInstance::deliver(const PendingEvent& e) {
  const int32_t pin = static_cast<int32_t>(e.ptr);
  if (e.type == EV_PIN_CHANGE && pin >= 0 && static_cast<size_t>(pin) < m_pins.size()) {
    auto& state = m_pin_state[pin];
    std::optional<double> value = e.value;
    if (e.captured && *e.captured) value = **e.captured;
    if (value) writeVariable(pin, *value);
    if (e.text) {
      state.text = *e.text;
      writeBuffersIntoVariables();
    }
    state.status = e.value1;
  }
  SeEvent se{m_clock, e.type, e.value1, e.value2, e.ptr, nullptr};
  m_sleeping = false;
  m_dsp->event(m_dsp->module, &se);
  resolveCaptures();
}

void SemInstance::runBlock(uint32_t block_clock, int32_t count) {
  m_block_clock = block_clock;
  // A closed half is gone: the patch keeps its place, nothing runs there.
  if (!m_dsp) {
    m_clock = block_clock + static_cast<uint32_t>(count);
    return;
  }
  int32_t pos = 0;
  for (;;) {
    m_clock = block_clock + static_cast<uint32_t>(pos);
    for (const auto& e : takeDueEvents(m_clock)) deliver(e);
    int32_t stop = count;
    if (auto next = nextEventStamp()) {
      const int32_t ahead = static_cast<int32_t>(*next - block_clock);
      if (ahead < count) stop = ahead;
    }
    if (stop > pos) {
      m_clock = block_clock + static_cast<uint32_t>(pos);
      if (m_sleeping)
        m_samples_slept += static_cast<uint64_t>(stop - pos);
      else
        callProcess(pos, stop - pos);
      pos = stop;
    }
    if (pos >= count) break;
  }
  m_clock = block_clock + static_cast<uint32_t>(count);
}

intptr_t SemInstance::onDspCallback(int32_t opcode, int32_t index, int32_t value, void* ptr, float f) {
  resolveCaptures();
  CallRecord record{Half::Dsp, opcode, index, value, reinterpret_cast<uintptr_t>(ptr), f, m_clock, {}};
  const bool valid_pin = index >= 0 && static_cast<size_t>(index) < m_pins.size();
  intptr_t result = 0;
  switch (opcode) {
    case HOST_PIN_STATUS:
      if (valid_pin && m_pins[index].direction == DR_OUT)
        routeStatus(index, value, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ptr)));
      break;
    case HOST_IS_CONNECTED:
      result = isConnected(index) ? 1 : 0;
      break;
    case HOST_SAMPLE_CLOCK:
      result = static_cast<intptr_t>(m_clock);
      break;
    case HOST_PIN_BUFFER:
      if (valid_pin && m_pins[index].datatype == DT_FSAMPLE)
        result = reinterpret_cast<intptr_t>(m_pin_state[index].buffer);
      break;
    case HOST_BUFFER_CLOCK:
      result = static_cast<intptr_t>(m_block_clock);
      break;
    case HOST_TIME_INFO:
      if (!m_patch.transport().answersNull())
        result = reinterpret_cast<intptr_t>(&m_patch.transport().infoAt(m_clock));
      break;
    case HOST_SLEEP:
      m_sleep_requested = true;
      break;
    case HOST_PIN_COUNT:
      result = m_answers.pin_count.value_or(static_cast<int32_t>(m_pins.size()));
      break;
    case HOST_RESOLVE_FILENAME:
      if (valid_pin && ptr && value > 0) {
        std::filesystem::path path(m_pin_state[index].text);
        if (!m_pin_state[index].text.empty() && path.is_relative() && !m_patch.fileFolder().empty())
          path = std::filesystem::path(m_patch.fileFolder()) / path;
        const std::string resolved = m_pin_state[index].text.empty() ? std::string() : path.string();
        const size_t n = std::min(resolved.size(), static_cast<size_t>(value) - 1);
        std::memcpy(ptr, resolved.data(), n);
        static_cast<char*>(ptr)[n] = '\0';
        record.text = resolved;
      }
      break;
    case HOST_SEND_TO_GUI:
      if (ptr && index > 0 && index <= kMaxGuiMessage) {
        std::string bytes(static_cast<const char*>(ptr), static_cast<size_t>(index));
        record.text = bytes;
        m_calls.add(record);
        if (m_gui) guiDispatch(GUI_MESSAGE, index, 0, bytes.data());
        return 0;
      }
      break;
    case HOST_ADD_EVENT:
      if (ptr) {
        SeEvent e;
        std::memcpy(&e, ptr, sizeof e);
        queueEvent(PendingEvent{e.time_stamp, e.event_type, e.int_parm1, e.int_parm2, e.ptr_parm,
                                {}, nullptr, {}, 0});
      }
      break;
    case HOST_PROCESS_FUNCTION_CHANGED:
      m_process = m_dsp->process;
      break;
    default:
      break;
  }
  m_calls.add(record);
  return result;
}

intptr_t SemInstance::onGuiCallback(int32_t opcode, int32_t index, int32_t value, void* ptr, float f) {
  CallRecord record{Half::Gui, opcode, index, value, reinterpret_cast<uintptr_t>(ptr), f, m_clock, {}};
  const bool valid_pin = index >= 0 && static_cast<size_t>(index) < m_gui_pins.size();
  intptr_t result = 0;
  switch (opcode) {
    case HOST_GUI_ADD_PIN:
      record.text = ptr ? static_cast<const char*>(ptr) : "";
      m_gui_pins.push_back(GuiPinState{index, value, record.text, 0, {}});
      break;
    case HOST_GUI_GET_VALUE:
      if (valid_pin && ptr) std::memcpy(ptr, &m_gui_pins[index].cell, 4);
      break;
    case HOST_GUI_SET_VALUE:
      if (valid_pin) {
        if (m_gui_pins[index].datatype == DT_FLOAT)
          std::memcpy(&m_gui_pins[index].cell, &f, 4);
        else
          m_gui_pins[index].cell = static_cast<uint32_t>(value);
      }
      break;
    case HOST_GUI_SET_TEXT:
      if (valid_pin && ptr) m_gui_pins[index].text = static_cast<const char*>(ptr);
      break;
    case HOST_GUI_GET_TEXT:
      if (valid_pin) result = reinterpret_cast<intptr_t>(m_gui_pins[index].text.c_str());
      break;
    default:
      break;
  }
  m_calls.add(record);
  return result;
}

float SemInstance::guiValueFloat(int32_t index) const {
  float v;
  std::memcpy(&v, &m_gui_pins.at(index).cell, 4);
  return v;
}

int32_t SemInstance::guiValueInt(int32_t index) const {
  return static_cast<int32_t>(m_gui_pins.at(index).cell);
}

void SemInstance::setGuiValueFloat(int32_t index, float value) {
  std::memcpy(&m_gui_pins.at(index).cell, &value, 4);
  guiDispatch(GUI_PIN_VALUE_CHANGED, index);
}

void SemInstance::setGuiValueInt(int32_t index, int32_t value) {
  m_gui_pins.at(index).cell = static_cast<uint32_t>(value);
  guiDispatch(GUI_PIN_VALUE_CHANGED, index);
}

}  // namespace host
