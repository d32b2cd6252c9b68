/*
 * Connects the host's plain function calls to a module's virtual methods. The record's two entries
 * recover the object and forward to dispatch or processBlock. Opening reads the sample clock and
 * builds the pin table; posted events and deferred calls then wait in one time-ordered queue.
 * processBlock cuts each block at their time stamps, so that a change can take effect in the
 * middle of a block. The sample clock ties these steps together, and the close opcode ends by
 * deleting the object.
 */
#include "sep_framework/SEPModule_base.h"

#include <cstring>

// Starting on processIdle means that a block arriving before the module class has selected a
// function still has something valid to call.
SEPModule_base::SEPModule_base(HostCallback host, uint32_t module_number)
    : m_host(host), m_process(&SEPModule_base::processIdle) {
  std::memset(&m_record, 0, sizeof m_record);
  m_record.module_number = module_number;
  m_record.dispatcher = &dispatcherEntry;
  m_record.object = this;
  m_record.constant_one = 1;
  m_record.process = &processEntry;
}

// Events still waiting need no code here: m_queue's own destructor clears them.
SEPModule_base::~SEPModule_base() { delete[] m_pins; }

int32_t SE_CALL SEPModule_base::dispatcherEntry(SEP_MODULE* record, int32_t opcode,
                                                int32_t index, int32_t value, void* ptr,
                                                float f) {
  auto* module = static_cast<SEPModule_base*>(record->object);
  const int32_t result = module->dispatch(opcode, index, value, ptr, f);
  if (opcode != sep::DISP_CLOSE) return result;
  // The record lives inside the module, so after this neither may be touched; deletion has to wait
  // until dispatch has run close() on the object.
  delete module;
  return 1;
}

void SE_CALL SEPModule_base::processEntry(SEP_MODULE* record, int32_t start, int32_t count) {
  static_cast<SEPModule_base*>(record->object)->processBlock(start, count);
}

int32_t SEPModule_base::dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr,
                                 float f) {
  switch (opcode) {
    case sep::DISP_OPEN:
      open();
      return 0;
    case sep::DISP_CLOSE:
      close();
      return 1;
    case sep::DISP_SET_SAMPLE_RATE:
      setSampleRate(f);
      return 0;
    case sep::DISP_SET_BLOCK_SIZE:
      setBlockSize(value);
      return 0;
    case sep::DISP_QUERY_4:
      return query4(ptr) ? 1 : 0;
    case sep::DISP_QUERY_5:
      return query5(ptr) ? 1 : 0;
    case sep::DISP_GET_PIN_PROPERTIES:
      if (!ptr) return 0;
      return getPinProperties(index, static_cast<SEPinProperties*>(ptr)) ? 1 : 0;
    case sep::DISP_POST_EVENT:
      if (ptr) postEvent(*static_cast<const SepPostedEvent*>(ptr));
      return 0;
    case sep::DISP_RESYNC:
      resync();
      return 0;
    case sep::DISP_GET_MODULE_PROPERTIES:
      if (!ptr) return 0;
      return getModuleProperties(static_cast<ModuleProperties*>(ptr)) ? 1 : 0;
    case sep::DISP_EVENTS_IDLE:
      return m_queue.empty() ? 1 : 0;
    case sep::DISP_QUERY_11:
#if SEP_FRAMEWORK_EDITION == SEP_EDITION_HOST_PINS
      return sep::kQuery11Answer;
#else
      return 0;
#endif
    default:
      return 0;
  }
}

void SEPModule_base::open() {
  m_sample_clock = static_cast<uint32_t>(callHost(sep::HOST_SAMPLE_CLOCK));
  buildPinTable();
}

void SEPModule_base::buildPinTable() {
  delete[] m_pins;  // a second open rebuilds the table
  m_pins = nullptr;
  m_pin_count = 0;

  SEPinProperties properties;
  intptr_t count = callHost(sep::HOST_PIN_COUNT);
  if (count < 0) count = 0;
#if SEP_FRAMEWORK_EDITION == SEP_EDITION_DESCRIBED_PINS
  int32_t described = 0;
  for (;; ++described) {
    // Cleared before each probe because describePin leaves omitted fields as they were; flags or
    // defaults would otherwise carry over from the previous pin.
    std::memset(&properties, 0, sizeof properties);
    if (!getPinProperties(described, &properties)) break;
  }
  // The larger count wins: with 4 described pins and a host count of 6 the table gets 6 entries,
  // and 4 and 5 are candidates for repetition.
  if (count < described) count = described;
#endif
  m_pins = new (std::nothrow) SEPPin[static_cast<size_t>(count)];
  // When memory runs out the count is still 0, so getPin answers null for every index.
  if (!m_pins) return;
  m_pin_count = static_cast<int32_t>(count);

  int32_t i = 0;
  for (; i < m_pin_count; ++i) {
    std::memset(&properties, 0, sizeof properties);
    if (!getPinProperties(i, &properties)) break;
    m_pins[i].init(this, i, properties.datatype, properties.variable_ptr, false);
  }

  std::memset(&properties, 0, sizeof properties);
  // The failed probe left the record cleared, so the last described pin, at i - 1, is read again;
  // its flag and datatype decide what the remaining entries become.
  getPinProperties(i - 1, &properties);
  if ((properties.flags & IO_AUTO_DUPLICATE) == 0) return;
  for (; i < m_pin_count; ++i) m_pins[i].init(this, i, properties.datatype, nullptr, true);
}

void SEPModule_base::processBlock(int32_t start, int32_t count) {
  if (count < 0) count = 0;
  // Example: clock 1000 and count 64 give end 1064. An event stamped 1010 splits the block into 10
  // samples, the event, then 54 samples; one stamped 1064 stays queued for the next block.
  const uint32_t end = m_sample_clock + static_cast<uint32_t>(count);
  int32_t left = count;
  while (SepEvent* e = m_queue.head()) {
    // A stamp at or before the clock is due now, with no stretch before it.
    int32_t stretch = 0;
    if (e->time_stamp > m_sample_clock)
      stretch = e->time_stamp < end ? static_cast<int32_t>(e->time_stamp - m_sample_clock) : left;
    if (stretch > 0) {
      runStretch(start, stretch);
      // The clock moves before the event is handled, so a handler that reads sampleClock() gets
      // the event's position and not the start of the block.
      m_sample_clock += static_cast<uint32_t>(stretch);
      left -= stretch;
      start += stretch;
      if (left == 0) return;  // block used up; e waits for a later one
    }
    if (e->time_stamp > m_sample_clock) return;  // an empty block handles only due events
    m_queue.popHead();
    // The handler may queue further events or change the process function. The loop rereads the
    // head, so an event already due runs before any further sample.
    handleEvent(e);
    SepEventQueue::destroy(e);
  }
  if (left > 0) runStretch(start, left);
  m_sample_clock = end;
}

void SEPModule_base::handleEvent(SepEvent* e) {
  switch (e->event_type) {
    case EV_PIN_CHANGE: {
      SEPPin* pin = getPin(static_cast<int32_t>(e->ptr_field));
      if (!pin) break;
      // Status and value are both stored before the module is told, so onPinStatusChange sees the
      // pin in its new state.
      pin->setStatus(e->value1);
      pin->storeValue(e->value2);
      onPinStatusChange(pin);
      // A one-off change is seen once; later looks find a quiet pin.
      if (e->value1 == PS_CHANGED_ONCE) pin->setStatus(PS_QUIET);
      break;
    }
    case EV_MESSAGE:
      onMessage(e->time_stamp, e->value1, static_cast<int16_t>(e->value2));
      break;
    case sep::EV_DEFERRED_CALL: {
      auto* call = reinterpret_cast<SepDeferredCall*>(e->ptr_field);
      // Taking the address out of the event makes this case the record's sole owner; otherwise
      // destroy would free it a second time.
      e->ptr_field = 0;
      if (!call) break;
      (this->*call->function)();
      delete call;
      break;
    }
    default:
      break;
  }
}

void SEPModule_base::resync() {
  // The new clock must be read first, since it is the limit that restamping works with; events
  // left behind become due at once in the next block.
  m_sample_clock = static_cast<uint32_t>(callHost(sep::HOST_SAMPLE_CLOCK));
  m_queue.restampBefore(m_sample_clock);
}

void SEPModule_base::postEvent(const SepPostedEvent& posted) {
  // A deferred call carries a record only the module itself can make.
  if (posted.event_type == sep::EV_DEFERRED_CALL) return;
  SepEvent* e = new (std::nothrow)
      SepEvent{posted.time_stamp, posted.event_type, posted.value1, posted.value2,
               posted.ptr_field, nullptr};
  if (e) m_queue.insert(e);
}

void SEPModule_base::queueDeferredCall(uint32_t time_stamp, void (SEPModule_base::*function)()) {
  auto* call = new (std::nothrow) SepDeferredCall{this, function};
  if (!call) return;
  SepEvent* e = new (std::nothrow) SepEvent{time_stamp, sep::EV_DEFERRED_CALL, 0, 0,
                                            reinterpret_cast<intptr_t>(call), nullptr};
  // The queue owns the call record only once its event is inserted, so here it must be freed by
  // hand.
  if (!e) {
    delete call;
    return;
  }
  m_queue.insert(e);
}

intptr_t SEPModule_base::callHost(int32_t opcode, int32_t index, int32_t value, void* ptr,
                                  float f) {
  if (!m_host) return 0;
  return m_host(&m_record, opcode, index, value, ptr, f);
}

SEPPin* SEPModule_base::getPin(int32_t index) {
  if (!m_pins || index < 0 || index >= m_pin_count) return nullptr;
  return &m_pins[index];
}

void SEPModule_base::countDownToSleep(int32_t& countdown, int32_t count) {
  if (countdown > 0) countdown -= count;  // never below 0 - count: no overflow on long sleeps
  // Example: a countdown of 100 with blocks of 64 goes to 36, then -28, and the host is told. It
  // is told again after each later stretch until the countdown is reset or an event waits.
  if (countdown <= 0 && m_queue.empty()) callHost(sep::HOST_SLEEP);
}
