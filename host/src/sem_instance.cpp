// The driver of a first-interface instance: creates, calls and closes its
// DSP and GUI halves, runs its blocks between events, and answers their
// host calls. Pin storage is the pin table's (instance.cpp); the patch is
// reached only for its clock, folder and transport.
#include "host/sem_instance.h"

#include <cstring>
#include <filesystem>

#include "host/host_error.h"
#include "host/patch.h"
#include "plugin_interface/host_limits.h"
#include "status_sent.h"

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

  // The host handle is unused by the host: callbacks are matched by record.
  m_dsp = static_cast<SEM_MODULE*>(m_file->makeModule(0, 1, &hostCallback, 0));
  if (!m_dsp) throw HostError(m_file->path() + ": makeModule(0, 1) returned null");
  m_dsp_link = HalfLink{m_dsp, this, Half::Dsp, true};
  registerHalf(m_dsp_link);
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
      m_gui_link = HalfLink{m_gui, this, Half::Gui};
      registerHalf(m_gui_link);
      guiDispatch(GUI_INITIALISE, m_answers.gui_initialise_index);
    }
  }
}

SemInstance::~SemInstance() { close(); }

void SemInstance::close() {
  closeGui();
  closeDsp();
}

void SemInstance::closeDsp() {
  if (!m_dsp) return;
  leaveDirect();
  SEM_MODULE* record = m_dsp;
  m_dsp = nullptr;
  {
    const CallInto into(m_dsp_link);
    record->dispatcher(record, DISP_CLOSE, 0, 0, nullptr, 0.0f);
  }
  unregisterHalf(m_dsp_link);
}

void SemInstance::closeGui() {
  if (!m_gui) return;
  SEGUI_MODULE* record = m_gui;
  m_gui = nullptr;
  {
    const CallInto into(m_gui_link);
    record->dispatcher(record, GUI_CLOSE, 0, 0, nullptr, 0.0f);
  }
  unregisterHalf(m_gui_link);
}

int32_t SemInstance::dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float f) {
  if (!m_dsp) throw HostError(m_name + ": the DSP half is closed");
  if (opcode == DISP_CLOSE) {
    leaveDirect();
    SEM_MODULE* record = m_dsp;
    m_dsp = nullptr;
    int32_t result;
    {
      const CallInto into(m_dsp_link);
      result = record->dispatcher(record, opcode, index, value, ptr, f);
    }
    unregisterHalf(m_dsp_link);
    return result;
  }
  int32_t result;
  {
    const CallInto into(m_dsp_link);
    result = m_dsp->dispatcher(m_dsp, opcode, index, value, ptr, f);
  }
  afterModuleCall(m_clock);
  return result;
}

int32_t SemInstance::guiDispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float f) {
  if (!m_gui) throw HostError(m_name + ": there is no GUI half");
  if (opcode == GUI_CLOSE) {
    SEGUI_MODULE* record = m_gui;
    m_gui = nullptr;
    int32_t result;
    {
      const CallInto into(m_gui_link);
      result = record->dispatcher(record, opcode, index, value, ptr, f);
    }
    unregisterHalf(m_gui_link);
    return result;
  }
  const CallInto into(m_gui_link);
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
  {
    const CallInto into(m_dsp_link);
    m_process(m_dsp->module, start, count);
  }
  afterModuleCall(m_block_clock + static_cast<uint32_t>(start + count));
  if (m_sleep_requested) m_sleeping = true;
}

void SemInstance::sendEventNow(int32_t type, int32_t value1, int32_t value2, intptr_t ptr) {
  if (!m_dsp) throw HostError(m_name + ": the DSP half is closed");
  SeEvent se{clock(), type, value1, value2, ptr, nullptr};
  const CallInto into(m_dsp_link);
  m_dsp->event(m_dsp->module, &se);
}

void SemInstance::deliver(const PendingEvent& e) {
  applyEventValue(e);
  SeEvent se{m_clock, e.type, e.value1, e.value2, e.ptr, nullptr};
  m_sleeping = false;
  {
    const CallInto into(m_dsp_link);
    m_dsp->event(m_dsp->module, &se);
  }
  afterModuleCall(m_clock);
}

void SemInstance::runBlock(uint32_t block_clock, int32_t count) {
  m_block_clock = block_clock;
  // A closed half is gone: the patch keeps its place, nothing runs there.
  if (!m_dsp) {
    m_clock = block_clock + static_cast<uint32_t>(count);
    return;
  }
  if (m_events.empty()) {
    // Most blocks: nothing to deliver, one call of the whole block.
    m_clock = block_clock;
    if (m_sleeping)
      m_samples_slept += static_cast<uint64_t>(count);
    else
      callProcess(0, count);
    m_clock = block_clock + static_cast<uint32_t>(count);
    return;
  }
  int32_t pos = 0;
  for (;;) {
    m_clock = block_clock + static_cast<uint32_t>(pos);
    // A delivered event may queue another for now: it is delivered too.
    while (m_dsp && m_events.dueBy(m_clock)) deliver(m_events.take());
    if (!m_dsp) break;
    int32_t stop = count;
    if (!m_events.empty()) {
      const int32_t ahead = static_cast<int32_t>(m_events.front().time_stamp - block_clock);
      if (ahead < count) stop = ahead;
    }
    if (stop > pos) {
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

void SemInstance::refreshSlot() {
  if (!m_slot) return;
  m_slot->direct = m_dsp && quiet();
  if (!m_dsp) return;
  m_slot->process = m_process;
  m_slot->module = m_dsp->module;
  m_slot->link = &m_dsp_link;
}

intptr_t SemInstance::answer(Half half, int32_t opcode, int32_t index, int32_t value, void* ptr,
                             float f) {
  return half == Half::Dsp ? onDspCallback(opcode, index, value, ptr, f)
                           : onGuiCallback(opcode, index, value, ptr, f);
}

intptr_t SemInstance::onDspCallback(int32_t opcode, int32_t index, int32_t value, void* ptr, float f) {
  if (!m_transmissions.empty()) flushTransmissions();
  const bool valid_pin = index >= 0 && static_cast<size_t>(index) < m_pins.size();
  std::string logged_text;
  intptr_t result = 0;
  switch (opcode) {
    case HOST_PIN_STATUS:
      statusSent(index, value, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ptr)));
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
      sleepAsked();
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
        if (m_calls.enabled()) logged_text = resolved;
      }
      break;
    case HOST_SEND_TO_GUI:
      if (ptr && index > 0 && index <= kMaxGuiMessage) {
        if (m_calls.enabled()) {
          logCall(Half::Dsp, opcode, index, value, ptr, f, m_clock,
                  std::string(static_cast<const char*>(ptr), static_cast<size_t>(index)));
        }
        if (m_gui) {
          // The bytes live on the caller's stack only for this call: the GUI
          // half gets them now, as the host's user-interface side would.
          guiDispatch(GUI_MESSAGE, index, 0, ptr);
        }
        return 0;
      }
      break;
    case HOST_ADD_EVENT:
      if (ptr) {
        SeEvent se;
        std::memcpy(&se, ptr, sizeof se);
        PendingEvent e;
        e.time_stamp = se.time_stamp;
        e.type = se.event_type;
        e.value1 = se.int_parm1;
        e.value2 = se.int_parm2;
        e.ptr = se.ptr_parm;
        queueEvent(e);
      }
      break;
    case HOST_PROCESS_FUNCTION_CHANGED:
      if (m_dsp) m_process = m_dsp->process;
      break;
    default:
      break;
  }
  if (m_calls.enabled()) {
    const uint32_t clock = m_clock;
    logCall(Half::Dsp, opcode, index, value, ptr, f, clock, std::move(logged_text));
  }
  return result;
}

intptr_t SemInstance::onGuiCallback(int32_t opcode, int32_t index, int32_t value, void* ptr, float f) {
  const bool valid_pin = index >= 0 && static_cast<size_t>(index) < m_gui_pins.size();
  std::string logged_text;
  intptr_t result = 0;
  switch (opcode) {
    case HOST_GUI_ADD_PIN: {
      std::string name = ptr ? static_cast<const char*>(ptr) : "";
      if (m_calls.enabled()) logged_text = name;
      m_gui_pins.push_back(GuiPinState{index, value, std::move(name), 0, {}, 0});
      break;
    }
    case HOST_GUI_GET_VALUE:
      if (valid_pin && ptr) std::memcpy(ptr, &m_gui_pins[index].cell, 4);
      break;
    case HOST_GUI_SET_VALUE:
      if (valid_pin) {
        if (m_gui_pins[index].datatype == DT_FLOAT)
          std::memcpy(&m_gui_pins[index].cell, &f, 4);
        else
          m_gui_pins[index].cell = static_cast<uint32_t>(value);
        ++m_gui_pins[index].values_set;
        noteGuiValue(index, m_clock);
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
  if (m_calls.enabled()) logCall(Half::Gui, opcode, index, value, ptr, f, m_clock, std::move(logged_text));
  return result;
}

void SemInstance::setGuiValueFloat(int32_t index, float value) {
  std::memcpy(&m_gui_pins.at(index).cell, &value, 4);
  noteGuiValue(index, m_patch.clock());
  guiDispatch(GUI_PIN_VALUE_CHANGED, index);
}

void SemInstance::setGuiValueInt(int32_t index, int32_t value) {
  m_gui_pins.at(index).cell = static_cast<uint32_t>(value);
  noteGuiValue(index, m_patch.clock());
  guiDispatch(GUI_PIN_VALUE_CHANGED, index);
}

}  // namespace host
