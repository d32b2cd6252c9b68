#include "gain.h"

#include <cstring>

namespace gain {

Dsp::Dsp(HostCallback host, int32_t host_handle) : SEModule_base(host, host_handle, kMagic) {}

bool Dsp::getPinProperties(int32_t index, SEPinProperties* p) {
  switch (index) {
    case PIN_SIGNAL_IN:
      return describePin(p, &m_in, DR_IN, DT_FSAMPLE, "Signal In");
    case PIN_GAIN:
      return describePin(p, &m_gain, DR_IN, DT_FSAMPLE, "Gain", "10");
    case PIN_OUT:
      return describePin(p, &m_out, DR_OUT, DT_FSAMPLE, "Out");
    default:
      return false;
  }
}

void Dsp::open() {
  SEModule_base::open();
  // The inputs' statuses arrive as events; until then, settle and sleep.
  m_sleep_countdown = getBlockSize();
  setProcessFunction(processRoutine<&Dsp::processSettling>());
}

void Dsp::onPinStatusChange(SEPin* pin) {
  SEPin* in = getPin(PIN_SIGNAL_IN);
  SEPin* gain = getPin(PIN_GAIN);
  SEPin* out = getPin(PIN_OUT);
  if (!in || !gain || !out) return;
  const bool streaming = in->getStatus() == PS_STREAMING || gain->getStatus() == PS_STREAMING;
  // Out follows its inputs sample by sample: its status is theirs, now.
  out->transmitStatus(SampleClock(), streaming ? PS_STREAMING : PS_CHANGED_ONCE);
  if (streaming) {
    setProcessFunction(processRoutine<&Dsp::processStreaming>());
  } else {
    // One whole block of the settled value, then the host may stop calling.
    m_sleep_countdown = getBlockSize();
    setProcessFunction(processRoutine<&Dsp::processSettling>());
  }
  if (pin->getIndex() == PIN_GAIN && pin->getStatus() != PS_STREAMING) {
    const float volts = pin->valueAtClock() * 10.0f;
    callHost(HOST_SEND_TO_GUI, sizeof volts, 0, const_cast<float*>(&volts));
  }
}

void Dsp::multiply(int32_t start, int32_t count) {
  if (!m_in || !m_gain || !m_out) return;  // no buffers from the host
  for (int32_t k = start; k < start + count; ++k) m_out[k] = m_in[k] * m_gain[k];
}

void Dsp::processStreaming(int32_t start, int32_t count) { multiply(start, count); }

void Dsp::processSettling(int32_t start, int32_t count) {
  multiply(start, count);
  m_sleep_countdown -= count;
  if (m_sleep_countdown <= 0) callHost(HOST_SLEEP);
}

void Gui::initialise(bool loaded_from_file) {
  SEGUI_base::initialise(loaded_from_file);
  // A half loaded from a file finds its pins declared already.
  if (!loaded_from_file) addGuiPin(DT_FLOAT, DR_OUT, "Gain Shown");
}

// The DSP half's message: the gain in volts, one float. Anything else is
// no message of ours.
void Gui::onDspMessage(int32_t, int32_t size, void* data) {
  float volts = 0.0f;
  if (size != static_cast<int32_t>(sizeof volts) || !data) return;
  std::memcpy(&volts, data, sizeof volts);
  guiPin(GUI_PIN_GAIN_SHOWN).setValueFloat(volts);
}

}  // namespace gain
