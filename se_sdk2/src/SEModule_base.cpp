/*
 * Turns host calls into the virtual methods a module overrides, and keeps the pins and the current
 * process routine behind them. Opcodes enter through dispatcherEntry and events through
 * eventEntry; audio goes straight to the routine in the record, without passing through dispatch.
 * open builds the pin table that getPin and pin-change events rely on, so it must come before
 * them. Closing deletes the object.
 */
#include "se_sdk2/SEModule_base.h"

#include <cstring>

#include "se_sdk2/contract_check.h"

namespace {

SE_ENTRY void SE_CALL emptyRoutine(void*, int32_t, int32_t) {}

// One per plug-in file, shared by all instances, rewritten on every
// DISP_GET_PROCESS_REF: 1, size of the stored reference, its address, 0.
[[maybe_unused]] SemProcessRefRecord g_process_ref_record;

// The text a failed check prints for keepsPatchStoreRule; the two state the same condition and
// must change together.
constexpr const char* kPatchStoreRule =
    "(((SEPinProperties*)ptr)->flags & IO_PATCH_STORE) == 0 || "
    "(((SEPinProperties*)ptr)->flags & IO_PRIVATE) != 0 || "
    "((SEPinProperties*)ptr)->direction == DR_OUT || "
    "( ( (SEPinProperties*)ptr)->flags & IO_UI_COMMUNICATION) != 0";

[[maybe_unused]] bool keepsPatchStoreRule(const SEPinProperties* p) {
  return (p->flags & IO_PATCH_STORE) == 0 || (p->flags & IO_PRIVATE) != 0 ||
         p->direction == DR_OUT || (p->flags & IO_UI_COMMUNICATION) != 0;
}

// A record the DSP half creates no pin for.
bool isUiOnly(const SEPinProperties& p) {
#if SE_SDK2_EDITION == 2080
  (void)p;
  return false;
#else
  return (p.flags & IO_UI_COMMUNICATION) != 0 && (p.flags & IO_UI_DUAL) == 0;
#endif
}

}  // namespace

SEModule_base::SEModule_base(HostCallback host, int32_t host_handle, uint32_t magic)
    : m_host(host), m_process{&emptyRoutine, {}} {
  std::memset(&m_record, 0, sizeof m_record);
  m_record.magic = magic;
  m_record.version = 1;
  m_record.host_handle = host_handle;
  m_record.module = this;
  m_record.dispatcher = &dispatcherEntry;
  // Same routine as m_process, so the record is callable before a module installs its own and
  // setProcessFunction compares against the truth.
  m_record.process = &emptyRoutine;
  m_record.event = &eventEntry;
}

SEModule_base::~SEModule_base() { delete[] m_pins; }

int32_t SE_CALL SEModule_base::dispatcherEntry(SEM_MODULE* record, int32_t opcode, int32_t index,
                                               int32_t value, void* ptr, float f) {
  auto* module = static_cast<SEModule_base*>(record->module);
  // Handled before the virtual dispatch, so an override of dispatch never sees this opcode. The
  // record is a member and goes with the object.
  if (opcode == DISP_CLOSE) {
    module->close();
    delete module;
    return 1;
  }
  return module->dispatch(opcode, index, value, ptr, f);
}

void SE_CALL SEModule_base::eventEntry(void* module, SeEvent* e) {
  static_cast<SEModule_base*>(module)->handleEvent(e);
}

int32_t SEModule_base::dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float f) {
  switch (opcode) {
    case DISP_OPEN:
      open();
      return 0;
    case DISP_SET_SAMPLE_RATE:
      setSampleRate(f);
      return 0;
    case DISP_SET_BLOCK_SIZE:
      setBlockSize(value);
      return 0;
    case DISP_GET_PIN_PROPERTIES: {
      auto* properties = static_cast<SEPinProperties*>(ptr);
      if (!properties || !getPinProperties(index, properties)) return 0;
      SE_CONTRACT(keepsPatchStoreRule(properties), kPatchStoreRule, "SEModule_base", 80);
      return 1;
    }
    case DISP_POST_EVENT:
      SE_CONTRACT(false, "false", "SEModule_base", 99);
      return 0;
    case DISP_RESYNC:
      onResync();
#if SE_SDK2_EDITION != 2080
      if (index > 0) onResyncIndex(index);
#endif
      return 0;
    case DISP_EVENTS_IDLE:
      SE_CONTRACT(false, "false", "SEModule_base", 119);
      return 0;
    case DISP_CUSTOM:
#if SE_SDK2_EDITION == 2080
      onCustom(index, ptr);
#else
      onCustom(value, index, ptr);
#endif
      return 0;
    case DISP_GET_PROCESS_REF:
      return getProcessRef();
    default:
      return 0;
  }
}

int32_t SEModule_base::getProcessRef() {
#if SE_SDK2_EDITION == 2080
  return 0;
#else
  // Publishes the address of m_process, not a copy, so later setProcessFunction calls show through
  // it. The next query from any instance overwrites this record.
  g_process_ref_record =
      SemProcessRefRecord{1, static_cast<int32_t>(sizeof m_process), &m_process, 0};
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(&g_process_ref_record));
#endif
}

void SEModule_base::open() {
  intptr_t count = callHost(HOST_PIN_COUNT);
  if (count < 0) count = 0;
  delete[] m_pins;
  m_pins = nullptr;
  m_pin_count = 0;
  if (count > 0) {
    m_pins = new (std::nothrow) SEPin[static_cast<size_t>(count)];
    if (!m_pins) count = 0;
  }
  m_pin_count = static_cast<int32_t>(count);

  int32_t pin = 0;
  int32_t property_index = 0;
  for (;;) {
    SEPinProperties properties;
    // Cleared on every round because describePin leaves omitted fields alone; flags from the
    // previous pin would otherwise carry over.
    std::memset(&properties, 0, sizeof properties);
    if (!getPinProperties(property_index, &properties) || pin >= count) break;
    // UI-only descriptions advance property_index but not pin: with descriptions audio, UI-only,
    // audio, host pin 1 is set up from description 2.
    if (!isUiOnly(properties)) {
      m_pins[pin].setup(this, pin, properties.datatype, properties.variable_ptr);
      ++pin;
    }
    ++property_index;
  }

  SEPinProperties last;
  std::memset(&last, 0, sizeof last);
  getPinProperties(property_index - 1, &last);
  // With 5 host pins and 3 descriptions, the last auto-duplicated, the loop stops at
  // property_index 3, description 2 is read again, and pins 3 and 4 take its datatype. They get no
  // module variable, so setup gives them their own slot where the datatype has one.
  if (!isUiOnly(last) && (last.flags & IO_AUTO_DUPLICATE) != 0) {
    for (; pin < count; ++pin) m_pins[pin].setup(this, pin, last.datatype, nullptr);
  }
}

bool SEModule_base::getPinProperties(int32_t, SEPinProperties*) { return false; }

uint32_t SEModule_base::SampleClock() {
  return static_cast<uint32_t>(callHost(HOST_SAMPLE_CLOCK));
}

SEPin* SEModule_base::getPin(int32_t index) {
  SE_CONTRACT(m_pins != 0, "m_pins != 0", "SEModule_base", 150);
  if (!m_pins || index < 0 || index >= m_pin_count) return nullptr;
  return &m_pins[index];
}

void SEModule_base::setProcessFunction(const ProcessRef& routine) {
  if (std::memcmp(&routine, &m_process, sizeof m_process) == 0) return;
  // Both copies change before the host is told, so it finds the new routine if it looks during the
  // call.
  m_process = routine;
  m_record.process = routine.routine;
  callHost(HOST_PROCESS_FUNCTION_CHANGED);
}

void SEModule_base::handleEvent(SeEvent* e) {
  SE_CONTRACT(e->time_stamp == SampleClock(), "e->time_stamp == SampleClock()", "SEModule_base",
              276);
  switch (e->event_type) {
    case EV_PIN_CHANGE:
      // Here ptr_parm carries a pin index; for a scheduled call it carries the routine's address.
      // An index outside the table drops the event.
      if (SEPin* pin = getPin(static_cast<int32_t>(e->ptr_parm))) pin->setStatus(e->int_parm1);
      break;
    case EV_MESSAGE:
      onMessage(static_cast<int32_t>(e->time_stamp), e->int_parm1,
                static_cast<int16_t>(e->int_parm2));
      break;
    case EV_SCHEDULED_CALL:
      if (e->ptr_parm) reinterpret_cast<void(SE_CALL*)(SEModule_base*)>(e->ptr_parm)(this);
      break;
    default:
      break;
  }
}

#if SE_SDK2_EDITION == 2080
void SEModule_base::scheduleCall(uint32_t time_stamp, void(SE_CALL* routine)(SEModule_base*)) {
  // The routine's address rides in ptr_parm, where handleEvent picks it up and calls it with this
  // module.
  SeEvent e{time_stamp, EV_SCHEDULED_CALL, 0, 0, reinterpret_cast<intptr_t>(routine), nullptr};
  callHost(HOST_ADD_EVENT, 0, 0, &e);
}
#endif
