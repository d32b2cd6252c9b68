// Base class of every first-interface DSP half.
//
// It owns the host-facing SEM_MODULE record, the pins, the sample rate and
// block size and the current process routine; it turns the host's dispatcher
// opcodes and events into the virtual calls below, which modules override.
// The object must not move after construction: the record holds its address.
#pragma once

#include <new>

#include "plugin_interface/first_interface.h"
#include "se_sdk2/SEPin.h"
#include "se_sdk2/describe_pin.h"
#include "se_sdk2/framework_config.h"
#include "se_sdk2/process_ref.h"

class SEModule_base {
 public:
  // Fills the record (magic is the module's constant); calls nothing.
  SEModule_base(HostCallback host, int32_t host_handle, uint32_t magic);
  virtual ~SEModule_base();

  SEModule_base(const SEModule_base&) = delete;
  SEModule_base& operator=(const SEModule_base&) = delete;

  // --- status changes and events (audio thread, after open) ---
  virtual void onPinStatusChange(SEPin* pin) { (void)pin; }
  virtual void handleEvent(SeEvent* e);

  // --- dispatch, open and close ---
  virtual int32_t dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float f);
  // Creates the pins from the host's pin count; modules call it first.
  virtual void open();
  virtual void close() {}
  virtual void unusedSlot6() {}

  // --- description and settings (any time, no open needed) ---
  virtual void setSampleRate(float rate) { m_sample_rate = rate; }
  virtual void setBlockSize(int32_t size) { m_block_size = size; }
  virtual float getSampleRate() { return m_sample_rate; }
  virtual int32_t getBlockSize() { return m_block_size; }
  virtual bool getPinProperties(int32_t index, SEPinProperties* properties);
  virtual int32_t unusedSlot12() { return 0; }
  virtual int32_t unusedSlot13() { return 0; }

  // --- host notifications ---
  virtual void onResync() {}
  virtual void onResyncIndex(int32_t index) { (void)index; }
  virtual void onMessage(int32_t time_stamp, int32_t value1, int16_t value2) {
    (void)time_stamp, (void)value1, (void)value2;
  }
#if SE_SDK2_EDITION == 2080
  virtual void onCustom(int32_t index, void* ptr) { (void)index, (void)ptr; }
#else
  virtual void onCustom(int32_t value, int32_t index, void* ptr) {
    (void)value, (void)index, (void)ptr;
  }
#endif

  // 0 when there is no host; otherwise the host's answer.
  intptr_t callHost(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr,
                    float f = 0.0f) {
    if (!m_host) return 0;
    return m_host(&m_record, opcode, index, value, ptr, f);
  }
  uint32_t SampleClock();
  // The pin with that index; null for an index outside the pins made at open.
  SEPin* getPin(int32_t index);
  int32_t getPinCount() const { return m_pin_count; }
  // Installs a routine; tells the host only when it really changes.
  void setProcessFunction(const ProcessRef& routine);
#if SE_SDK2_EDITION == 2080
  // Asks the host to call routine on this module at time_stamp.
  void scheduleCall(uint32_t time_stamp, void(SE_CALL* routine)(SEModule_base*));
#endif

  SEM_MODULE* record() { return &m_record; }

 private:
  SE_ENTRY static int32_t SE_CALL dispatcherEntry(SEM_MODULE* record, int32_t opcode, int32_t index,
                                                  int32_t value, void* ptr, float f);
  SE_ENTRY static void SE_CALL eventEntry(void* module, SeEvent* e);
  int32_t getProcessRef();

  HostCallback m_host;                    // the host's callback; may be null
  SEM_MODULE m_record;                    // host-facing record
  float m_sample_rate = 44100.0f;         // last rate the host set
  int32_t m_block_size = 1024;            // last block size the host set
  SEPin* m_pins = nullptr;                // one per host pin, made at open
  ProcessRef m_process;                   // routine the record's process entry runs
  int32_t m_pin_count = 0;                // entries of m_pins
};

// Here rather than in the pin's file: a module announcing at every edge
// calls it per edge, and it needs the module's callback.
inline void SEPin::transmitStatus(uint32_t time_stamp, int32_t status) {
  if (!m_module) return;
  m_module->callHost(HOST_PIN_STATUS, m_index, status,
                     reinterpret_cast<void*>(static_cast<uintptr_t>(time_stamp)));
}

// makeModule's allocation: the new half's record, or null when memory runs out.
template <class Half>
void* makeHalf(HostCallback host, int32_t host_handle) {
  Half* half = new (std::nothrow) Half(host, host_handle);
  return half ? half->record() : nullptr;
}
