// A module that reports what the framework does to it, built once per
// framework edition.
#include <cstring>

#include "probe_protocol.h"
#include "sep_framework/SEPModule_base.h"

namespace {

// Turns what the framework calls on it into host calls with the probe's own opcodes, and lets a
// test query or steer it through extra dispatcher opcodes.
class Probe : public SEPModule_base {
 public:
  explicit Probe(HostCallback host) : SEPModule_base(host, 0x50524F42) {
    // Selected at construction, so blocks run before any switching message are reported as routine
    // A.
    setProcessFunction(&Probe::routineA);
  }

  bool getModuleProperties(ModuleProperties* p) override {
    p->name = "Probe";
    p->id = "Probe id";
    p->about = "Probe about";
    return true;
  }

  bool getPinProperties(int32_t index, SEPinProperties* p) override {
    // Indexed by the pin numbers of the protocol header, so the two orders must stay the same.
    static constexpr int32_t kDatatypes[probe::DESCRIBED_PINS] = {
        DT_CHOICE, DT_STRING, DT_BOOL, DT_FLOAT, DT_FSAMPLE, DT_WORD, DT_FSAMPLE};
    if (index < 0 || index >= probe::DESCRIBED_PINS) return false;
    p->datatype = kDatatypes[index];
    p->direction = index == probe::PIN_EXTRA ? DR_OUT : DR_IN;
    p->name = "pin";
    // The host writes the address of the pin's buffer into this field; ASK_VARIABLE_IS_OWN later
    // checks that the pin still points at it.
    if (index == probe::PIN_SIGNAL) p->variable_ptr = &m_signal;
    if (index == probe::PIN_EXTRA) p->flags = IO_AUTO_DUPLICATE;
    return true;
  }

  void onPinStatusChange(SEPPin* pin) override {
    callHost(probe::REPORT_PIN_CHANGE, pin->index(), pin->status(), clockArg(), valueOf(*pin));
  }

  void onMessage(uint32_t time_stamp, int32_t value1, int16_t value2) override {
    // Reported before the switch below, so the message precedes the new routine in a trace. The
    // pointer carries the event's stamp rather than the current clock, which makes a late event
    // visible.
    callHost(probe::REPORT_MESSAGE, value1, value2,
             reinterpret_cast<void*>(static_cast<uintptr_t>(time_stamp)));
    if (value1 == probe::MESSAGE_ROUTINE_A) setProcessFunction(&Probe::routineA);
    if (value1 == probe::MESSAGE_ROUTINE_B) setProcessFunction(&Probe::routineB);
  }

  int32_t dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float f) override {
    // Looked up for each opcode, even those whose index is no pin, so the cases that use it test
    // for null.
    SEPPin* pin = getPin(index);
    switch (opcode) {
      case probe::ASK_PIN_STATUS:
        return pin ? pin->status() : -1;
      case probe::ASK_PIN_DATATYPE:
        return pin ? pin->datatype() : -1;
      case probe::ASK_PIN_WORD:
        // 0 covers both a missing pin and a pin without a variable; ptr is then left unwritten.
        if (!pin || !pin->variable()) return 0;
        std::memcpy(ptr, pin->variable(), sizeof(int32_t));
        return 1;
      case probe::ASK_PIN_COUNT:
        return pinCount();
      case probe::ASK_DEFERRED:
        scheduleDeferredCall(static_cast<uint32_t>(value), &Probe::deferred);
        return 0;
      case probe::ASK_SLEEPY:
        m_countdown = value;
        setProcessFunction(&Probe::routineSleeping);
        return 0;
      case probe::ASK_VARIABLE_IS_OWN:
        return pin && pin->variable() == &m_signal ? 1 : 0;
      default:
        // Opcodes the probe does not know, the framework's own among them, must reach the base
        // class.
        return SEPModule_base::dispatch(opcode, index, value, ptr, f);
    }
  }

  void routineA(int32_t start, int32_t count) { report(start, count, 0.0f); }
  void routineB(int32_t start, int32_t count) { report(start, count, 1.0f); }
  // Reports with routine value 0, so its stretches read as "A" in a trace. The countdown is a
  // member because it has to last from block to block.
  void routineSleeping(int32_t start, int32_t count) {
    report(start, count, 0.0f);
    countDownToSleep(m_countdown, count);
  }
  void deferred() { callHost(probe::REPORT_DEFERRED, 0, 0, clockArg()); }

 private:
  // The 32-bit clock travels in the pointer argument, leaving index, value and f free for the
  // report.
  void* clockArg() { return reinterpret_cast<void*>(static_cast<uintptr_t>(sampleClock())); }
  void report(int32_t start, int32_t count, float routine) {
    callHost(probe::REPORT_PROCESS, start, count, clockArg(), routine);
  }
  // Reads a pin's variable by its datatype and returns it as a float. -1 means the pin has no
  // variable, -2 a datatype that is not read here, such as text.
  float valueOf(SEPPin& pin) {
    if (!pin.variable()) return -1.0f;
    switch (pin.datatype()) {
      case DT_CHOICE: {
        int16_t v;
        // Copied bytewise, so the variable needs no particular alignment or declared type.
        std::memcpy(&v, pin.variable(), sizeof v);
        return v;
      }
      case DT_BOOL:
        return *static_cast<uint8_t*>(pin.variable());
      case DT_FLOAT: {
        float v;
        std::memcpy(&v, pin.variable(), sizeof v);
        return v;
      }
      case DT_FSAMPLE:
        return pin.currentValue();
      default:
        return -2.0f;
    }
  }

  float* m_signal = nullptr;  // buffer of PIN_SIGNAL, handed over by the host
  int32_t m_countdown = 0;    // sleeping wrapper's count-down
};

}  // namespace

SE_EXPORT SEP_MODULE* SE_CALL main(HostCallback host) { return makeSepModule<Probe>(host); }
