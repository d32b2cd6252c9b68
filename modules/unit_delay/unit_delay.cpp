/*
 * Delays a signal by keeping each call's last input sample for the start of the next, or writes
 * zeros while switched off. Pin status changes choose the routine and restart a shared countdown;
 * when it runs out, the delay stops computing and the silence routine asks the host for sleep.
 */
#include "unit_delay.h"

#include <cstring>

namespace unit_delay {

Module::Module(HostCallback host, int32_t host_handle)
    : SEModule_base(host, host_handle, kMagic) {}

bool Module::getPinProperties(int32_t index, SEPinProperties* p) {
  switch (index) {
    case PIN_SIGNAL_IN:
      return describePin(p, &m_in, DR_IN, DT_FSAMPLE, "Signal In");
    case PIN_OUT:
      return describePin(p, &m_out, DR_OUT, DT_FSAMPLE, "Out");
    case PIN_ACTIVE:
      return describePin(p, &m_active, DR_IN, DT_CHOICE, "Active", "0", "OFF,ON");
    default:
      return false;
  }
}

void Module::open() {
  SEModule_base::open();
  m_block_size = getBlockSize();
  m_last = 0.0f;
  m_out_pin = getPin(PIN_OUT);
  m_in_pin = getPin(PIN_SIGNAL_IN);
  // The routine matching "Active" is installed when the host delivers its status.
  setProcessFunction(processRoutine<&Module::ProcessSilence>());
}

void Module::ProcessDelay(int32_t start, int32_t count) {
  // A count of 0 would read in[-1] and make the memmove size huge.
  if (m_settle_state == SETTLED || count <= 0) return;
  if (m_settle_state == COUNTING_DOWN) {
    m_sleep_countdown -= count;
    if (m_sleep_countdown <= 0) m_settle_state = SETTLED;
  }
  const float* in = m_in + start;
  float* out = m_out + start;
  // Read before the move, which overwrites it in a shared buffer: m_last 0 and input 1, 2, 3 give
  // 0, 1, 2 and keep 3.
  const float next_last = in[count - 1];
  // memmove: one copy loop, and safe should the host hand the same buffer
  // for input and output.
  std::memmove(out + 1, in, static_cast<size_t>(count - 1) * sizeof(float));
  out[0] = m_last;
  m_last = next_last;
}

void Module::ProcessSilence(int32_t start, int32_t count) {
  m_sleep_countdown -= count;
  if (m_sleep_countdown <= 0) callHost(HOST_SLEEP);
  float* out = m_out + start;
  for (int32_t k = 0; k < count; ++k) out[k] = 0.0f;
}

void Module::followInput(int32_t status) {
  if (!m_out_pin) return;
  const uint32_t now = SampleClock();
  if (status == PS_STREAMING) {
    // If a one-off change at clock 100 was stamped 101 and a stream starts at 100 too, streaming
    // is sent for 100 and again for 101.
    m_settle_state = FOLLOWING;
    m_out_pin->transmitStatus(now, PS_STREAMING);
    // A one-off change already announced for a later sample would otherwise
    // come last in stamp order and outlive the stream.
    if (m_once_pending && static_cast<int32_t>(m_once_stamp - now) > 0)
      m_out_pin->transmitStatus(m_once_stamp, PS_STREAMING);
    m_once_pending = false;
  } else {
    m_settle_state = COUNTING_DOWN;
    // The output changes one sample after the input, so its status is stamped one later.
    m_once_stamp = now + 1;
    m_once_pending = true;
    m_out_pin->transmitStatus(m_once_stamp, PS_CHANGED_ONCE);
  }
}

void Module::onPinStatusChange(SEPin* pin) {
  switch (pin->getIndex()) {
    case PIN_SIGNAL_IN:
      if (m_active != 0) followInput(pin->getStatus());
      break;
    case PIN_ACTIVE:
      if (m_active == 0) {
        setProcessFunction(processRoutine<&Module::ProcessSilence>());
        if (m_out_pin) m_out_pin->transmitStatus(SampleClock(), PS_CHANGED_ONCE);
      } else {
        setProcessFunction(processRoutine<&Module::ProcessDelay>());
        // Input statuses are ignored while off, so the current one is fetched here.
        followInput(m_in_pin ? m_in_pin->getStatus() : PS_QUIET);
      }
      break;
    default:
      break;
  }
  // Every status change restarts the countdown: with blocks of 64 it starts at 66 and runs out
  // during the second full call, which still writes its samples.
  m_sleep_countdown = m_block_size + 2;
}

void Module::onResync() {
  SEModule_base::onResync();
  m_last = 0.0f;
}

}  // namespace unit_delay
