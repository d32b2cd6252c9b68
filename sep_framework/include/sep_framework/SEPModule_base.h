// Base class of every second-interface module.
//
// It owns the host-facing SEP_MODULE record, the pin table, the sample clock,
// the current process function and the event queue. The host posts events
// into the queue; block processing runs the process function on the
// stretches between their time stamps and handles each event at its time.
// The object must not move after construction: the record holds its address.
#pragma once

#include <new>
#include <type_traits>

#include "plugin_interface/second_interface.h"
#include "se_sdk2/describe_pin.h"
#include "sep_framework/SEPPin.h"
#include "sep_framework/event_queue.h"
#include "sep_framework/framework_config.h"

class SEPModule_base {
 public:
  // A process function: samples [start, start + count) of every buffer.
  using ProcessFunction = void (SEPModule_base::*)(int32_t start, int32_t count);

  // Fills the record; calls nothing. The module class's constructor then
  // selects its first process function.
  SEPModule_base(HostCallback host, uint32_t module_number);
  SEPModule_base(const SEPModule_base&) = delete;
  SEPModule_base& operator=(const SEPModule_base&) = delete;

  // --- status changes (audio thread, from event handling) ---
  // After an input pin's status or value changed.
  virtual void onPinStatusChange(SEPPin* pin) { (void)pin; }
  // Frees the pin table and every queued event.
  virtual ~SEPModule_base();

  // --- processing and dispatch ---
  // Block processing, reached from the record's process entry.
  virtual void processBlock(int32_t start, int32_t count);
  virtual int32_t dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float f);

  // --- open and close ---
  // Sample clock and pin table; module classes call it first.
  virtual void open();
  virtual void close() {}
  virtual void processIdle(int32_t start, int32_t count) { (void)start, (void)count; }

  // --- settings (any time, no open needed) ---
  virtual void setSampleRate(float rate) { m_sample_rate = rate; }
  virtual void setBlockSize(int32_t size) { m_block_size = size; }
  virtual float sampleRate() { return m_sample_rate; }
  virtual int32_t blockSize() { return m_block_size; }

  // --- events and description ---
  virtual void handleEvent(SepEvent* e);
  // Fills name, id and about text only; true when filled.
  virtual bool getModuleProperties(ModuleProperties* properties) {
    (void)properties;
    return false;
  }
  // Fills the record of pin index; false past the last pin.
  virtual bool getPinProperties(int32_t index, SEPinProperties* properties) {
    (void)index, (void)properties;
    return false;
  }
  virtual bool query5(void* ptr) { (void)ptr; return false; }
  virtual bool query4(void* ptr) { (void)ptr; return false; }
  // DISP_RESYNC: re-read the sample clock, restamp older events.
  virtual void resync();
  virtual void onMessage(uint32_t time_stamp, int32_t value1, int16_t value2) {
    (void)time_stamp, (void)value1, (void)value2;
  }
#if SEP_FRAMEWORK_EDITION == SEP_EDITION_DESCRIBED_PINS
  // The module's main processing routine; its process functions call it.
  virtual void processMain(int32_t start, int32_t count) { (void)start, (void)count; }
#endif

  // 0 when there is no host; otherwise the host's answer.
  intptr_t callHost(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr,
                    float f = 0.0f);
  // Clock of the next sample to be processed.
  uint32_t sampleClock() const { return m_sample_clock; }
  void setSampleClock(uint32_t clock) { m_sample_clock = clock; }
  // The pin at index, or null outside the table.
  SEPPin* getPin(int32_t index);
  int32_t pinCount() const { return m_pin_count; }
  bool eventsQueued() const { return !m_queue.empty(); }

  // Takes effect at the next stretch; the host is not told.
  template <class M>
  void setProcessFunction(void (M::*function)(int32_t, int32_t)) {
    static_assert(std::is_base_of<SEPModule_base, M>::value, "a member of the module class");
    m_process = static_cast<ProcessFunction>(function);
  }
  // Runs function on this module when the sample clock reaches time_stamp.
  // Dropped when memory runs out.
  template <class M>
  void scheduleDeferredCall(uint32_t time_stamp, void (M::*function)()) {
    static_assert(std::is_base_of<SEPModule_base, M>::value, "a member of the module class");
    queueDeferredCall(time_stamp, static_cast<void (SEPModule_base::*)()>(function));
  }
  // The sleeping wrapper's bookkeeping, after the module's processing of a
  // stretch of count samples: counts countdown down and, once it has run
  // out and no event waits, tells the host it may stop calling.
  void countDownToSleep(int32_t& countdown, int32_t count);

  SEP_MODULE* record() { return &m_record; }

 private:
  SE_ENTRY static int32_t SE_CALL dispatcherEntry(SEP_MODULE* record, int32_t opcode, int32_t index,
                                                  int32_t value, void* ptr, float f);
  SE_ENTRY static void SE_CALL processEntry(SEP_MODULE* record, int32_t start, int32_t count);
  void postEvent(const SepPostedEvent& posted);
  void queueDeferredCall(uint32_t time_stamp, void (SEPModule_base::*function)());
  void buildPinTable();
  void runStretch(int32_t start, int32_t count) { (this->*m_process)(start, count); }

  HostCallback m_host;                 // the callback given to main; may be null
  SEP_MODULE m_record;                 // host-facing record
  float m_sample_rate = 44100.0f;      // Hz, until DISP_SET_SAMPLE_RATE
  int32_t m_block_size = 1024;         // samples, until DISP_SET_BLOCK_SIZE
  SEPPin* m_pins = nullptr;            // pin table, null before the first open
  int32_t m_pin_count = 0;             // entries of m_pins
  uint32_t m_sample_clock = 0;         // clock of the next sample to process
  ProcessFunction m_process;           // current process function, with its adjustment
  SepEventQueue m_queue;               // events waiting for their time stamp
};

// main's allocation: the new module's record, or null when memory runs out.
template <class Module>
SEP_MODULE* makeSepModule(HostCallback host) {
  Module* module = new (std::nothrow) Module(host);
  return module ? module->record() : nullptr;
}
