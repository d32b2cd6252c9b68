// A module that only tests load: it declares the pin records a test asks
// for and reports what the framework made of them.
#include <cstring>

#include "probe_protocol.h"
#include "se_sdk2/SEGUI_base.h"
#include "se_sdk2/SEModule_base.h"

namespace {

// Tests drive this half through DISP_CUSTOM: a command reaches onCustom, custom() carries it out,
// and a result goes back through the caller's pointer. The scenario decides which pin records
// getPinProperties hands out, so it has to be set before the framework asks for them. The event
// handlers only append to the log, which a test fetches later with GET_LOG.
class Probe : public SEModule_base {
 public:
  Probe(HostCallback host, int32_t handle) : SEModule_base(host, handle, 0x50524F42) {}

  // False means there is no pin at that index. NO_PINS has no case of its own: it falls to the
  // default, which refuses index 0 as well.
  bool getPinProperties(int32_t index, SEPinProperties* p) override {
    switch (m_scenario) {
      case probe::BASIC: return basic(index, p);
      case probe::UI_ONLY: return ui(index, p, IO_UI_COMMUNICATION);
      case probe::UI_DUAL: return ui(index, p, IO_UI_COMMUNICATION | IO_UI_DUAL);
      case probe::STORE_INPUT: return store(index, p, DR_IN, IO_PATCH_STORE);
      case probe::STORE_OUTPUT: return store(index, p, DR_OUT, IO_PATCH_STORE);
      case probe::STORE_PRIVATE: return store(index, p, DR_IN, IO_PATCH_STORE | IO_PRIVATE);
      case probe::OWN_SLOTS: return ownSlots(index, p);
      default: return false;
    }
  }

  // The status is read while the call runs, because GET_PINS can only show what the status is by
  // the time of the report.
  void onPinStatusChange(SEPin* pin) override {
    log(probe::STATUS, pin->getIndex(), pin->getStatus());
  }
  void onResync() override { log(probe::RESYNC, 0, 0); }
  void onResyncIndex(int32_t index) override { log(probe::RESYNC_INDEX, index, 0); }
  void onMessage(int32_t time_stamp, int32_t value1, int16_t value2) override {
    log(probe::MESSAGE, time_stamp, value1, value2);
  }
#if SE_SDK2_EDITION == 2080
  // This edition passes no value, so its CUSTOM log entries hold 0 in b.
  void onCustom(int32_t index, void* ptr) override { custom(0, index, ptr); }
#else
  void onCustom(int32_t value, int32_t index, void* ptr) override { custom(value, index, ptr); }
#endif

  // The two routines differ only in the number they write, so the output buffer shows which one
  // ran.
  void RoutineOne(int32_t start, int32_t count) { fill(start, count, 1.0f); }
  void RoutineTwo(int32_t start, int32_t count) { fill(start, count, 2.0f); }

 private:
  // The cast relies on the module handed in being the Probe that scheduled the call.
  static void SE_CALL scheduled(SEModule_base* module) {
    static_cast<Probe*>(module)->log(probe::SCHEDULED, 0, 0);
  }

  void custom(int32_t value, int32_t command, void* ptr) {
    // Logging comes before the switch, so the log copied by GET_LOG already includes the GET_LOG
    // command itself. A SET_SCENARIO followed directly by GET_LOG leaves CUSTOM entries with a = 1
    // and a = 4.
    log(probe::CUSTOM, command, value);
    switch (command) {
      case probe::SET_SCENARIO: m_scenario = *static_cast<int32_t*>(ptr); break;
      case probe::SET_ROUTINE:
        if (*static_cast<int32_t*>(ptr) == 1) setProcessFunction(processRoutine<&Probe::RoutineOne>());
        else setProcessFunction(processRoutine<&Probe::RoutineTwo>());
        break;
      case probe::GET_PINS: report(static_cast<probe::PinsReport*>(ptr)); break;
      case probe::GET_LOG: std::memcpy(ptr, &m_log, sizeof m_log); break;
      case probe::CALL_GET_PIN: getPin(*static_cast<int32_t*>(ptr)); break;
      case probe::VALUE_AT_CLOCK: {
        auto* v = static_cast<probe::ValueAtClock*>(ptr);
        // The pin index must be one the module has, as getPin's answer is used at once; TRANSMIT
        // below needs the same.
        v->value = getPin(v->pin)->valueAtClock();
        break;
      }
      case probe::TRANSMIT: {
        auto* t = static_cast<probe::Transmit*>(ptr);
        getPin(t->pin)->transmitStatus(t->time_stamp, t->status);
        break;
      }
#if SE_SDK2_EDITION == 2080
      case probe::SCHEDULE: scheduleCall(*static_cast<uint32_t*>(ptr), &Probe::scheduled); break;
#endif
      default: break;
    }
  }

  void report(probe::PinsReport* r) {
    r->count = getPinCount();
    // The count stays the true total while at most 16 entries are filled: with 20 pins, count is
    // 20 and entries 0 to 15 are valid.
    for (int32_t i = 0; i < r->count && i < 16; ++i) {
      SEPin* pin = getPin(i);
      auto& e = r->pins[i];
      e.index = pin->getIndex();
      e.datatype = pin->getDatatype();
      e.status = pin->getStatus();
      e.variable = pin->getVariablePtr();
      const char* object = reinterpret_cast<const char*>(pin);
      const char* variable = static_cast<const char*>(e.variable);
      // True when the variable's address lies inside the pin object itself, which means the pin
      // uses its own storage and not a member of the module. A null variable gives false.
      e.variable_is_own_slot = variable >= object && variable < object + sizeof(SEPin);
      e.value_at_variable = 0;
      // Only four bytes are copied, so the field is zeroed first; a pin without a variable reports
      // 0.
      if (e.variable) std::memcpy(&e.value_at_variable, e.variable, sizeof(uint32_t));
    }
  }

  // Needs a scenario whose records include m_out (BASIC, UI_ONLY or UI_DUAL), since otherwise the
  // pointer stays null. Start is an offset into the buffer: start 4 and count 3 write samples 4 to
  // 6.
  void fill(int32_t start, int32_t count, float value) {
    for (int32_t k = 0; k < count; ++k) m_out[start + k] = value;
  }

  void log(int32_t kind, int32_t a, int32_t b, int32_t c = 0) {
    // Once 64 entries are held, later ones are dropped, so the log keeps the earliest events.
    if (m_log.count < 64) m_log.entries[m_log.count++] = probe::LogEntry{kind, a, b, c};
  }

  static bool set(SEPinProperties* p, void* var, int32_t dir, int32_t type, const char* name,
                  int32_t flags = 0) {
    p->variable_ptr = var;
    p->direction = dir;
    p->datatype = type;
    p->name = name;
    p->flags = flags;
    return true;
  }

  bool basic(int32_t index, SEPinProperties* p) {
    switch (index) {
      case 0: return set(p, &m_in, DR_IN, DT_FSAMPLE, "In");
      case 1: return set(p, &m_out, DR_OUT, DT_FSAMPLE, "Out");
      // set() does not touch datatype_extra, so the choice list is written separately.
      case 2: p->datatype_extra = "A,B"; return set(p, nullptr, DR_IN, DT_CHOICE, "Choice");
      case 3: return set(p, nullptr, DR_IN, DT_STRING, "Text");
      case 4: return set(p, nullptr, DR_IN, DT_FSAMPLE, "Dup", IO_AUTO_DUPLICATE);
      default: return false;
    }
  }

  // The UI pin stands between two sample pins, so whether it takes up a place in the table shows
  // in where B lands.
  bool ui(int32_t index, SEPinProperties* p, int32_t ui_flags) {
    switch (index) {
      case 0: return set(p, &m_in, DR_IN, DT_FSAMPLE, "A");
      case 1: return set(p, nullptr, DR_IN, DT_FLOAT, "UI", ui_flags);
      case 2: return set(p, &m_out, DR_OUT, DT_FSAMPLE, "B");
      default: return false;
    }
  }

  bool store(int32_t index, SEPinProperties* p, int32_t dir, int32_t flags) {
    if (index != 0) return false;
    return set(p, nullptr, dir, DT_FLOAT, "Stored", flags);
  }

  bool ownSlots(int32_t index, SEPinProperties* p) {
    static constexpr int32_t types[] = {DT_CHOICE, DT_BOOL, DT_FLOAT, DT_WORD, DT_STRING, DT_FSAMPLE, 77};
    // Ends the list after seven pins and keeps the table lookup in range.
    if (index < 0 || index >= 7) return false;
    return set(p, nullptr, DR_IN, types[index], "Slot");
  }

  // The pin records carry the addresses of these two pointers, so the framework can set them to
  // the sample buffers.
  float* m_in = nullptr;
  float* m_out = nullptr;
  int32_t m_scenario = probe::BASIC;
  probe::Log m_log{};
};

}  // namespace

SE_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, ModuleProperties* properties) {
  if (index != 0) return 0;
  properties->name = "Probe";
  properties->id = "framework probe";
  properties->about = "Reports what the framework made of its pins.";
  properties->sdk_version = SE_SDK2_EDITION;
  return 1;
}

// Type 1 makes the Probe; type 2 uses the framework's GuiModule directly, with no class derived
// from it.
SE_EXPORT void* SE_CALL makeModule(int32_t index, int32_t type, HostCallback host, int32_t handle) {
  if (index != 0) return nullptr;
  if (type == 1) return makeHalf<Probe>(host, handle);
  if (type == 2) return makeHalf<GuiModule>(host, handle);
  return nullptr;
}
