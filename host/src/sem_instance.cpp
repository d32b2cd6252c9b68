// The driver of a first-interface instance: creates, calls and closes its
// DSP and GUI halves, runs its blocks between events, and answers their
// host calls other than a status (which takes the instance's one way in,
// instance.h). Pins, values and buffers are the pin table's (pin_table.cpp),
// what reaches the inputs the feed's (input_feed.cpp), what the outputs
// announced the output side's (output_side.cpp); of the patch it sees only
// the context (engine_context.h): clock, folder, transport.
#include "host/sem_instance.h"

#include <cstring>
#include <filesystem>

#include "host/answer_table.h"
#include "host/host_error.h"
#include "plugin_interface/host_limits.h"

namespace host {
namespace {

// Larger messages to the GUI half are not passed on.
constexpr int32_t kMaxGuiMessage = 1 << 16;

// A pin carrying IO_UI_COMMUNICATION without IO_UI_DUAL. The constructor leaves such pins out of
// the DSP pin list, except for SDK version 2080.
bool isUiOnly(const SEPinProperties& p) {
  return (p.flags & IO_UI_COMMUNICATION) != 0 && (p.flags & IO_UI_DUAL) == 0;
}

}  // namespace

// Builds the DSP half first, lists its pins, then tries for a GUI half. A missing DSP half is an
// error; a missing GUI half is not.
SemInstance::SemInstance(EngineContext& context, std::shared_ptr<PluginFile> file, std::string name,
                         HostAnswers answers)
    : Instance(context, std::move(file), std::move(name), answers) {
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
  m_dsp_link = HalfLink{m_dsp, this, Half::Dsp};
  // Registered before the first dispatch: the module may call the host from inside it, and that
  // call finds this instance by its record.
  registerHalf(m_dsp_link);
  // A copy, used for each process call from here on. A module that swaps its process entry is
  // heard only through processFunctionChanged.
  m_process = m_dsp->process;

  SEPinProperties last_dsp{};
  bool any_dsp = false;
  for (int32_t property_index = 0; property_index < SE_MAX_PIN_RECORDS; ++property_index) {
    SEPinProperties p{};
    if (!dispatch(DISP_GET_PIN_PROPERTIES, property_index, 0, &p)) break;
    // A skipped pin takes no place in the table, so table index and property index can part: if
    // property 1 is skipped, property 2 becomes pin 1 and keeps 2 as its property index.
    if (m_sdk_version != 2080 && isUiOnly(p)) continue;
    m_table.add(pinInfoFrom(p, m_table.size(), property_index));
    last_dsp = p;
    any_dsp = true;
  }
  // The last pin kept decides on auto-duplication; a UI-only pin skipped after it has no say.
  finishPinList(any_dsp && (last_dsp.flags & IO_AUTO_DUPLICATE));

  if (m_answers.make_gui) {
    m_gui = static_cast<SEGUI_MODULE*>(m_file->makeModule(0, 2, &hostCallback, 0));
    if (m_gui) {
      m_gui_link = HalfLink{m_gui, this, Half::Gui};
      registerHalf(m_gui_link);
      // Sent only once the half is registered, so that the pins it adds in answer reach this
      // instance's table.
      guiDispatch(GUI_INITIALISE, m_answers.gui_initialise_index);
    }
  }
}

SemInstance::~SemInstance() { close(); }

// Each half's close returns at once when that half is gone, so the destructor may follow an
// explicit close.
void SemInstance::close() {
  closeGui();
  closeDsp();
}

void SemInstance::closeDsp() {
  if (!m_dsp) return;
  leaveDirect();
  SEM_MODULE* record = m_dsp;
  // Cleared before the module hears the close: a nested close then returns at once, and a dispatch
  // made meanwhile throws instead of entering a dying record. The link stays registered until the
  // call is back, since the module may still call the host from it.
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

// Calls the DSP half's dispatcher. A close sent this way follows closeDsp's order but hands back
// the module's result, and skips afterModuleCall because the half is gone by then.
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

// The GUI counterpart of dispatch; no afterModuleCall follows, as that belongs to the DSP half's
// calls.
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

// Rate and block size go out before DISP_OPEN, and the clocks are set to the patch's before it
// too, so that host calls made while opening are answered at the right time.
void SemInstance::open() {
  dispatch(DISP_SET_SAMPLE_RATE, 0, 0, nullptr, m_sample_rate);
  dispatch(DISP_SET_BLOCK_SIZE, 0, m_table.blockSize());
  prepareInputs();
  m_clock = m_block_clock = m_context.clock;
  dispatch(DISP_OPEN);
  m_table.writeBuffersIntoVariables();
  m_feed.markOpen();
  m_open = true;
}

// Runs one stretch of the block; start is an offset into it. The sleep request is cleared first,
// so only one standing after this very call puts the instance to sleep.
void SemInstance::callProcess(int32_t start, int32_t count) {
  if (!m_dsp) throw HostError(m_name + ": the DSP half is closed");
  m_output.clearSleepRequest();
  {
    const CallInto into(m_dsp_link);
    m_process(m_dsp->module, start, count);
  }
  // The clock at the end of the stretch: block clock 1000, start 16 and count 48 give 1064.
  // m_clock itself still stands at the stretch's start.
  afterModuleCall(m_block_clock + static_cast<uint32_t>(start + count));
  if (m_output.sleepRequested()) m_sleeping = true;
}

// Goes straight to the module, past the queue: the feed delivers no value for it and a sleeping
// instance stays asleep.
void SemInstance::sendEventNow(int32_t type, int32_t value1, int32_t value2, intptr_t ptr) {
  if (!m_dsp) throw HostError(m_name + ": the DSP half is closed");
  SeEvent se{clock(), type, value1, value2, ptr, nullptr};
  const CallInto into(m_dsp_link);
  m_dsp->event(m_dsp->module, &se);
}

void SemInstance::deliver(const PendingEvent& e) {
  // The value is written before the event goes out, so the module's handler already finds it in
  // its variable.
  m_feed.deliverValue(e, InputFeed::Variables::Write);
  // Stamped with the current clock, not the one it was queued for: an event for 990 taken at 1000
  // says 1000.
  SeEvent se{m_clock, e.type, e.value1, e.value2, e.ptr, nullptr};
  // Any delivered event wakes the instance, so the stretch after it is processed.
  m_sleeping = false;
  {
    const CallInto into(m_dsp_link);
    m_dsp->event(m_dsp->module, &se);
  }
  afterModuleCall(m_clock);
}

// Splits the block at its events. With block clock 1000, count 64 and one event at 1016, it
// processes 0 to 15, delivers at 1016, then processes the 48 samples from 16. An event at 1064
// waits for the next block.
void SemInstance::runBlock(uint32_t block_clock, int32_t count) {
  m_block_clock = block_clock;
  // A closed half is gone: the patch keeps its place, nothing runs there.
  if (!m_dsp) {
    m_clock = block_clock + static_cast<uint32_t>(count);
    return;
  }
  PendingEvents& events = m_feed.events();
  if (events.empty()) {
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
    while (m_dsp && events.dueBy(m_clock)) deliver(events.take());
    // An event's handler may have closed the half; the clock is still moved to the block's end
    // below.
    if (!m_dsp) break;
    int32_t stop = count;
    if (!events.empty()) {
      // The signed difference holds across a wrap of the 32-bit clock: an event at 5 in a block
      // starting 16 before the wrap lies 21 ahead.
      const int32_t ahead = static_cast<int32_t>(events.front().time_stamp - block_clock);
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
  RunSlot* slot = m_slot.slot();
  if (!slot) return;
  // The direct way is open only while the half lives and quiet() agrees. With the half closed, the
  // fields below keep their old values and direct is false.
  slot->direct = m_dsp && quiet();
  if (!m_dsp) return;
  slot->process = m_process;
  slot->module = m_dsp->module;
  slot->link = &m_dsp_link;
}

intptr_t SemInstance::answer(Half half, int32_t opcode, int32_t index, int32_t value, void* ptr,
                             float f) {
  return half == Half::Dsp ? onDspCallback(opcode, index, value, ptr, f)
                           : onGuiCallback(opcode, index, value, ptr, f);
}

// Made afresh for each host call of the DSP half, and gone when onDspCallback returns.
struct SemInstance::DspAnswers : CommonAnswers {
  SemInstance& sem;
  int32_t value;  // the call's, for its log line
  float f;
  // Holds the text fileName points to, so that pointer is good only while this call is being
  // answered.
  std::string resolved;
  std::string logged_text;
  bool logged = false;  // the call is in the log already

  const HostTimeInfo* timeInfo() const {
    // Read at m_clock, the start of the stretch being processed, not at the block's start.
    Transport& transport = sem.m_context.transport;
    return transport.answersNull() ? nullptr : &transport.infoAt(sem.m_clock);
  }
  // The pin's text, relative to the patch's file folder; empty stays empty.
  const std::string* fileName(int32_t pin) {
    if (!validPin(pin)) return nullptr;
    const std::string& text = sem.m_table.text(pin);
    std::filesystem::path path(text);
    // An absolute path, or any path when the patch has no folder, goes out as it stands.
    if (!text.empty() && path.is_relative() && !sem.m_context.file_folder.empty())
      path = std::filesystem::path(sem.m_context.file_folder) / path;
    resolved = text.empty() ? std::string() : path.string();
    return &resolved;
  }
  void fileNameGiven(const std::string& name) {
    if (sem.m_calls.enabled()) logged_text = name;
  }
  void sendToGui(const char* bytes, int32_t size) {
    // 65536 bytes still pass. A larger message leaves logged false, so onDspCallback logs the call
    // without its bytes.
    if (size > kMaxGuiMessage) return;
    // Logged before the GUI half hears it: its calls come after this one.
    if (sem.m_calls.enabled()) {
      sem.logCall(Half::Dsp, HOST_SEND_TO_GUI, size, value, const_cast<char*>(bytes), f, sem.m_clock,
                  std::string(bytes, static_cast<size_t>(size)));
    }
    // Keeps onDspCallback from logging the same call a second time.
    logged = true;
    // The bytes live on the caller's stack only for this call: the GUI
    // half gets them now, as the host's user-interface side would.
    if (sem.m_gui) sem.guiDispatch(GUI_MESSAGE, size, 0, const_cast<char*>(bytes));
  }
  void addEvent(const SeEvent& se) {
    PendingEvent e;
    e.time_stamp = se.time_stamp;
    e.type = se.event_type;
    e.value1 = se.int_parm1;
    e.value2 = se.int_parm2;
    e.ptr = se.ptr_parm;
    // Only queued here; runBlock delivers it, in the same block if it falls due before the end.
    sem.m_feed.queue(e);
  }
  void processFunctionChanged() {
    // m_dsp is already null while the half is closing, when the module may still call.
    if (sem.m_dsp) sem.m_process = sem.m_dsp->process;
  }
};

struct SemInstance::GuiAnswers {
  SemInstance& sem;
  std::string logged_text;

  bool validPin(int32_t pin) const { return sem.m_table.validGui(pin); }
  void addPin(int32_t datatype, int32_t direction, const char* name) {
    std::string text = name ? name : "";
    if (sem.m_calls.enabled()) logged_text = text;
    sem.m_table.addGuiPin(datatype, direction, std::move(text));
  }
  void value(int32_t pin, void* cell) const {
    // Four raw bytes, to be read by the pin's datatype; for an invalid pin the caller's cell is
    // left untouched.
    if (validPin(pin)) std::memcpy(cell, &sem.m_table.gui(pin).cell, 4);
  }
  void setValue(int32_t pin, int32_t value, float f) {
    if (!validPin(pin)) return;
    PinTable::GuiPinState& state = sem.m_table.gui(pin);
    // The call carries both forms and the datatype picks one: a DT_FLOAT pin given 1.0 stores the
    // bits 0x3F800000, other pins store the integer.
    if (state.datatype == DT_FLOAT)
      std::memcpy(&state.cell, &f, 4);
    else
      state.cell = static_cast<uint32_t>(value);
    ++state.values_set;
    sem.m_output.noteGuiValue(pin, sem.m_clock);
  }
  void setText(int32_t pin, const char* text) {
    if (validPin(pin)) sem.m_table.gui(pin).text = text;
  }
  // Points into the pin's own string, so it holds only until that text is next changed.
  const char* text(int32_t pin) const { return validPin(pin) ? sem.m_table.gui(pin).text.c_str() : nullptr; }
};

intptr_t SemInstance::onDspCallback(int32_t opcode, int32_t index, int32_t value, void* ptr, float f) {
  // Statuses still waiting are settled before this call is answered, so that nothing the answer
  // changes can reach back into them.
  if (m_output.waiting()) m_output.flushTransmissions();
  DspAnswers answers{{*this}, *this, value, f, {}, {}};
  const intptr_t result = answerDspCall<Interface::First>(answers, opcode, index, value, ptr);
  if (m_calls.enabled() && !answers.logged)
    logCall(Half::Dsp, opcode, index, value, ptr, f, m_clock, std::move(answers.logged_text));
  return result;
}

intptr_t SemInstance::onGuiCallback(int32_t opcode, int32_t index, int32_t value, void* ptr, float f) {
  GuiAnswers answers{*this, {}};
  const intptr_t result = answerGuiCall(answers, opcode, index, value, ptr, f);
  if (m_calls.enabled())
    logCall(Half::Gui, opcode, index, value, ptr, f, m_clock, std::move(answers.logged_text));
  return result;
}

// The cell is written before the GUI half is told, as it may ask for the value from inside that
// call. The bits are stored without a look at the datatype: the caller picks the float or int
// form.
void SemInstance::setGuiValueFloat(int32_t index, float value) {
  std::memcpy(&m_table.guiAt(index).cell, &value, 4);
  m_output.noteGuiValue(index, m_context.clock);
  guiDispatch(GUI_PIN_VALUE_CHANGED, index);
}

void SemInstance::setGuiValueInt(int32_t index, int32_t value) {
  m_table.guiAt(index).cell = static_cast<uint32_t>(value);
  m_output.noteGuiValue(index, m_context.clock);
  guiDispatch(GUI_PIN_VALUE_CHANGED, index);
}

}  // namespace host
